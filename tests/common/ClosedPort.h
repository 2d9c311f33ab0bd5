#pragma once
// A port on 127.0.0.1 that refuses every connection, for as long as the
// object lives: a TCP socket bound to a port the system chose, never put to
// listen. Nothing else can take the port meanwhile, and a connection to it
// is refused at once.
#include <QString>

namespace testsupport {

class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return m_port; }
    // An http address on the port ("http://127.0.0.1:N/orvanto.txt").
    QString url(const QString& path = QStringLiteral("/orvanto.txt")) const;

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace testsupport
