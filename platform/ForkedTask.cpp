/*
 * Runs a function in a forked child and carries its bytes back through a pipe. Start leaves the
 * parent with the read end and the child with the write end; Take reads until the child's end
 * closes, then reaps it and judges by its exit status. The pid and descriptor have one owner at a
 * time: moving hands them over, and stop() kills and reaps whatever is still held.
 */
#include "platform/ForkedTask.h"

#include "platform/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace orv {

namespace {

pid_t WaitForPid(pid_t pid, int* status) {
    pid_t r;
    do {
        r = ::waitpid(pid, status, 0);
    } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

ForkedTask::ForkedTask(ForkedTask&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_readFd(std::exchange(other.m_readFd, -1)) {}

ForkedTask& ForkedTask::operator=(ForkedTask&& other) noexcept {
    if (this != &other) {
        // The task held so far must end first, or its child and descriptor would be lost.
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_readFd = std::exchange(other.m_readFd, -1);
    }
    return *this;
}

ForkedTask::~ForkedTask() {
    stop();
}

ForkedTask ForkedTask::Start(const std::function<QByteArray()>& work) {
    ForkedTask task;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return task;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The copy: it dies with the program, and leaves through _exit so
        // that nothing of the program's is flushed or destroyed twice.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before the prctl call sends no signal any more; the changed parent
        // pid gives it away.
        if (::getppid() != parent)
            ::_exit(1);
        ::close(fds[0]);
        // Stays 1 when the work throws, which lets Take tell a failure from an empty result.
        int code = 1;
        try {
            const QByteArray result = work();
            code = WriteAll(fds[1], result.constData(), static_cast<std::size_t>(result.size()))
                       ? 0
                       : 1;
        } catch (...) {
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return task;
    }
    task.m_pid = pid;
    task.m_readFd = fds[0];
    return task;
}

QByteArray ForkedTask::Take(bool* ok, int timeoutMs) {
    *ok = false;
    if (m_pid <= 0)
        return {};
    QByteArray result;
    char buffer[4096];
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (timeoutMs >= 0) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // From 10.9 s to 12.1 s this is 2000 - 800 = 1200 ms.
            const long long spent =
                (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
            pollfd readable{m_readFd, POLLIN, 0};
            // Kept at 0 or above, because poll takes a negative time as no limit.
            const int left = static_cast<int>(std::max(0LL, timeoutMs - spent));
            const int polled = ::poll(&readable, 1, left);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled == 0) {
                stop();
                return {};
            }
        }
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the child's end is closed. Reading comes before waiting, since a child with more
        // output than the pipe holds would otherwise never exit.
        if (n <= 0)
            break;
        result.append(buffer, n);
    }
    ::close(m_readFd);
    m_readFd = -1;
    int status = 0;
    const bool reaped = WaitForPid(m_pid, &status) == m_pid;
    // Forgotten once reaped, so that stop() cannot signal an unrelated process given the same pid.
    m_pid = -1;
    *ok = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void ForkedTask::stop() {
    if (m_readFd >= 0) {
        ::close(m_readFd);
        m_readFd = -1;
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        WaitForPid(m_pid, &status);
        m_pid = -1;
    }
}

} // namespace orv
