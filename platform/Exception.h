#pragma once
// The failures of the program: every failure that reaches the user's error
// display is an Exception (or derived from it) carrying its message.
#include <QByteArray>
#include <QString>
#include <exception>

namespace orv {

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Text that is not a valid integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A settings file that cannot be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// A list read at an index it does not have.
class EListError : public Exception {
public:
    using Exception::Exception;
};

} // namespace orv
