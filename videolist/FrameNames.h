#pragma once
// The names the rows carry, where tests and the accessibility tree see them:
// "Frmppnl" and a number the list counts up as records are added, and begins
// again at 0 when the window starts. A row shown for another record takes
// that record's name.
#include <QString>
#include <vector>

namespace orv {

class FrameNames {
public:
    // Records added from now on are counted from `next`.
    void Restart(int next = 0) { m_next = next; }
    // Record `index` was added: it takes the next number (and so do the
    // records before it that were not counted yet).
    void Added(int index);
    // The name of record `index`'s row.
    QString Of(int index);

private:
    int m_next = 0;
    std::vector<int> m_numbers; // by record index
};

} // namespace orv
