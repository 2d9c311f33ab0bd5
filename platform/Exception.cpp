/*
 * Converts the message once, so what() can return a lasting pointer.
 */
#include "platform/Exception.h"

#include <utility>

namespace orv {

Exception::Exception(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

} // namespace orv
