#pragma once
#include <QString>

namespace orv {

// The text the error display shows for a failure's message: a "." is added
// when the message is not empty and its last character sorts after ".".
QString ErrorDisplayText(const QString& message);

// The system's text for an errno value.
QString SystemErrorText(int code);

} // namespace orv
