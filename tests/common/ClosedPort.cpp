/*
 * Reserves a loopback TCP port by binding a socket that never listens, and builds http addresses
 * on it.
 */
#include "common/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

ClosedPort::ClosedPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below writes the chosen port back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        if (m_fd >= 0)
            ::close(m_fd);
        throw std::runtime_error("no port could be reserved");
    }
    m_port = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    ::close(m_fd);
}

QString ClosedPort::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

} // namespace testsupport
