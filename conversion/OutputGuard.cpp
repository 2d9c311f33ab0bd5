/*
 * Snapshots the path's state at construction, then removes a regular file there only if a later
 * snapshot differs.
 */
#include "conversion/OutputGuard.h"

#include <utility>

namespace orv {

OutputGuard::OutputGuard(QString path) : m_path(std::move(path)), m_before(StatFile(m_path)) {}

bool OutputGuard::DiscardIfChanged() const {
    const FileState now = StatFile(m_path);
    if (!now.exists || !now.regular || now == m_before)
        return false;
    return RemoveFileName(m_path);
}

} // namespace orv
