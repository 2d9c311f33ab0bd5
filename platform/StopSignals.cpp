/*
 * Turns stop signals into bytes on a pipe, so that the handler does no more than one write.
 * StopSignalsFd has to run first: until it has made the pipe, the other functions report that
 * nothing came. TakeStopSignals empties the pipe, while StopSignalWaiting only polls it.
 */
#include "platform/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace orv {

namespace {

int gPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
    // The handler may interrupt code that is about to read errno, and write can change it.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // A full pipe already says that a signal came.
    (void)!::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

int StopSignalsFd() {
    if (gPipe[0] >= 0)
        return gPipe[0];
    // The pipe comes before the handlers, which write to it. O_NONBLOCK keeps a full pipe from
    // blocking the handler and lets the loop in TakeStopSignals end once the pipe is empty.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return -1;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // A signal the program was started to ignore (nohup) stays ignored.
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    return gPipe[0];
}

bool TakeStopSignals() {
    if (gPipe[0] < 0)
        return false;
    bool any = false;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(gPipe[0], buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return any;
    }
}

int InstalledStopSignalsFd() {
    return gPipe[0];
}

bool StopSignalWaiting() {
    if (gPipe[0] < 0)
        return false;
    pollfd readable{gPipe[0], POLLIN, 0};
    return ::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) != 0;
}

} // namespace orv
