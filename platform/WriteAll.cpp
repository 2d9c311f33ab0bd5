/*
 * Both writers run one loop that repeats their own system call until the whole buffer is taken.
 */
#include "platform/WriteAll.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace orv {

namespace {

template <typename Put> bool PutAll(const void* data, std::size_t size, Put put) noexcept {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = put(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero fails too: retrying a call that takes nothing could loop for ever.
        if (n <= 0)
            return false;
        // A short write is continued: after 3 of 10 bytes, 7 remain from p + 3.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, const void* data, std::size_t size) noexcept {
    return PutAll(data, size, [fd](const char* p, std::size_t n) { return ::write(fd, p, n); });
}

bool SendAll(int fd, const void* data, std::size_t size) noexcept {
    return PutAll(data, size,
                  [fd](const char* p, std::size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

} // namespace orv
