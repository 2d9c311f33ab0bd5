#include "platform/ChildProcess.h"

#include "platform/ChildEnvironment.h"
#include "platform/ChildStart.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orv::proc {

namespace {

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void SleepMs(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

long long NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

pid_t WaitPidRetry(pid_t pid, int* status, int options) {
    pid_t r;
    do {
        r = ::waitpid(pid, status, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

// The guard's end of its channel, in the program; -1: no guard.
int gGuardFd = -1;

// One word to the guard: a group started (+) or reaped (-).
struct GuardNote {
    char what;
    pid_t group;
};

void TellGuard(char what, pid_t group) {
    if (gGuardFd < 0)
        return;
    const GuardNote note{what, group};
    // Never waits and never raises SIGPIPE: a guard that is gone or behind
    // misses the note.
    ::send(gGuardFd, &note, sizeof note, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The guard's life, in a copy of the program: system calls only, on its own
// stack (it may be made while other threads hold locks).
[[noreturn]] void GuardGroups(int fd) {
    ::prctl(PR_SET_NAME, "orvanto-guard");
    // Outlives the program on purpose: its end is the guard's work. A signal
    // meant for the program's terminal or session is the program's to act on.
    for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing of the program's stays open here: its files, sockets and pipes
    // end when the program lets them go.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int target = 0; target < 3 && devNull >= 0; ++target)
        ::dup2(devNull, target);
    int channel = fd;
    if (fd != 3) {
        channel = ::dup3(fd, 3, O_CLOEXEC);
        if (channel < 0)
            ::_exit(1);
    }
    if (::syscall(SYS_close_range, 4U, ~0U, 0U) != 0)
        for (int other = 4; other < 65536; ++other)
            ::close(other);

    constexpr int kMostGroups = 4096;
    pid_t groups[kMostGroups];
    int count = 0;
    for (;;) {
        GuardNote note{};
        const ssize_t n = ::recv(channel, &note, sizeof note, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the program is gone
        if (n != static_cast<ssize_t>(sizeof note) || note.group <= 1)
            continue;
        if (note.what == '+' && count < kMostGroups) {
            groups[count++] = note.group;
        } else if (note.what == '-') {
            for (int i = 0; i < count; ++i)
                if (groups[i] == note.group) {
                    groups[i] = groups[--count];
                    break;
                }
        }
    }
    for (int i = 0; i < count; ++i)
        ::kill(-groups[i], SIGKILL);
    ::_exit(0);
}

} // namespace

bool StartGroupGuard() {
    if (gGuardFd >= 0)
        return true;
    int fds[2];
    // Records keep their bounds, and the program's end learns of nothing
    // from the guard but its absence.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        GuardGroups(fds[1]);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    ::shutdown(fds[0], SHUT_RD);
    gGuardFd = fds[0];
    return true;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool CreatePipe(Pipe& pipe, int requestedSize) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        pipe = Pipe{};
        return false;
    }
    pipe.readFd = fds[0];
    pipe.writeFd = fds[1];
    // Only a hint: the system rounds it up to whole pages, and refuses sizes
    // above its limit; the default buffer works as well.
    if (requestedSize > 0)
        ::fcntl(pipe.writeFd, F_SETPIPE_SZ, requestedSize);
    return true;
}

// A stream socket pair rather than a pipe: a send to a child that has gone
// fails with EPIPE instead of raising SIGPIPE in the program.
bool CreateInputChannel(Pipe& channel) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        channel = Pipe{};
        return false;
    }
    // The child reads, we write: each end is used one way only.
    ::shutdown(fds[0], SHUT_WR);
    ::shutdown(fds[1], SHUT_RD);
    channel.readFd = fds[0];
    channel.writeFd = fds[1];
    return true;
}

bool StartProcess(const QByteArray& program, const QList<QByteArray>& arguments, int outFd,
                  ProcessHandle& handle, int* errorCode, int inFd) {
    handle = ProcessHandle{};
    auto fail = [errorCode](int error) {
        if (errorCode)
            *errorCode = error;
        return false;
    };
    if (program.isEmpty())
        return fail(ENOENT);

    // Everything the child needs is prepared here: it must not allocate.
    const QByteArray path = program; // owns a zero-terminated copy
    QList<QByteArray> args = arguments;
    std::vector<char*> argv;
    argv.reserve(static_cast<std::size_t>(args.size()) + 2);
    argv.push_back(const_cast<char*>(path.constData()));
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment the program was started with.
    QList<QByteArray> environment = EnvironmentForChildren();
    std::vector<char*> envp;
    envp.reserve(static_cast<std::size_t>(environment.size()) + 1);
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    rlimit limit{};
    int maxFd = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        maxFd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));

    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return fail(errno);

    const detail::ChildSetup setup{path.constData(), argv.data(), envp.data(), outFd, inFd,
                                   errPipe[1],       ::getpid(),  maxFd};

    // Block every signal around the start so that no handler of ours runs in
    // the child before it has reset the dispositions.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    // vfork: the child borrows our memory until its exec while this thread
    // waits, so a start costs the same however large the program has grown.
    // (A fork copies the page tables of every mapping, and then every page
    // we write before the child's exec: milliseconds for a windowed program,
    // at every start.) The child makes only system calls, on data prepared
    // above, and never returns from RunChild.
    const pid_t pid = ::vfork();
    if (pid == 0)
        detail::RunChild(setup);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(errPipe[1]);

    if (pid < 0) {
        ::close(errPipe[0]);
        return fail(forkError);
    }

    // The exec closes the error pipe's write end: end-of-data means it
    // worked; an errno arriving means it did not.
    int childError = 0;
    std::size_t got = 0;
    while (got < sizeof childError) {
        const ssize_t n =
            ::read(errPipe[0], reinterpret_cast<char*>(&childError) + got, sizeof childError - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(errPipe[0]);

    if (got > 0) {
        int status = 0;
        WaitPidRetry(pid, &status, 0);
        return fail(got == sizeof childError && childError != 0 ? childError : ECHILD);
    }

    handle.pid = pid;
    handle.pidfd = PidfdOpen(pid);
    TellGuard('+', pid);
    if (errorCode)
        *errorCode = 0;
    return true;
}

WaitResult WaitForProcess(const ProcessHandle& handle, int ms, int wakeFd) {
    if (handle.pid <= 0)
        return WaitResult::Failed;
    if (ms < 0)
        ms = 0;

    // Data waiting on wakeFd ends the wait; a descriptor that reports
    // anything else (closed, in error) is no longer watched, so that it
    // cannot turn the wait into a busy loop.
    auto dataArrived = [&wakeFd](const pollfd& p) {
        if (p.revents & POLLIN)
            return true;
        if (p.revents)
            wakeFd = -1;
        return false;
    };

    if (handle.pidfd >= 0) {
        const long long deadline = NowMs() + ms;
        for (;;) {
            pollfd p[2] = {{handle.pidfd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int left = static_cast<int>(std::max<long long>(0, deadline - NowMs()));
            const int r = ::poll(p, wakeFd >= 0 ? 2 : 1, left);
            if (r > 0) {
                if (p[0].revents)
                    return (p[0].revents & (POLLIN | POLLHUP)) ? WaitResult::Ended
                                                               : WaitResult::Failed;
                if (dataArrived(p[1]))
                    return WaitResult::Timeout;
                continue;
            }
            if (r == 0)
                return WaitResult::Timeout;
            if (errno != EINTR)
                return WaitResult::Failed;
        }
    }

    // No process descriptor: look without reaping, in short sleeps.
    const long long deadline = NowMs() + ms;
    for (;;) {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        const int r =
            ::waitid(P_PID, static_cast<id_t>(handle.pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        if (info.si_pid == handle.pid)
            return WaitResult::Ended;
        const long long left = deadline - NowMs();
        if (left <= 0)
            return WaitResult::Timeout;
        const int slice = static_cast<int>(std::min<long long>(left, 5));
        if (wakeFd >= 0) {
            pollfd p{wakeFd, POLLIN, 0};
            if (::poll(&p, 1, slice) > 0 && dataArrived(p))
                return WaitResult::Timeout;
        } else {
            SleepMs(slice);
        }
    }
}

std::size_t BytesWaiting(int fd) {
    int n = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0 || n < 0)
        return 0;
    return static_cast<std::size_t>(n);
}

std::size_t ReadAvailable(int fd, char* buffer, std::size_t n) {
    if (fd < 0 || n == 0)
        return 0;
    ssize_t r = ::read(fd, buffer, n);
    if (r < 0 && errno == EINTR)
        r = ::read(fd, buffer, n);
    return r > 0 ? static_cast<std::size_t>(r) : 0;
}

bool KillProcess(const ProcessHandle& handle) {
    // Never 0 or negative: kill() would take those for process groups.
    if (handle.pid <= 0)
        return false;
    // The child leads a group of its own: what it started goes with it. The
    // group keeps the child's pid until the child is reaped.
    ::kill(-handle.pid, SIGKILL);
#ifdef SYS_pidfd_send_signal
    if (handle.pidfd >= 0) {
        if (::syscall(SYS_pidfd_send_signal, handle.pidfd, SIGKILL, nullptr, 0) == 0)
            return true;
        if (errno == ESRCH)
            return false;
    }
#endif
    // The pid stays ours until we reap it, so it cannot name another process.
    return ::kill(handle.pid, SIGKILL) == 0;
}

namespace {

// The signal to the child's group, and to the child itself should it have
// left the group.
bool SignalGroup(const ProcessHandle& handle, int signal) {
    if (handle.pid <= 0)
        return false;
    const bool group = ::kill(-handle.pid, signal) == 0;
    const bool child = ::kill(handle.pid, signal) == 0;
    return group || child;
}

} // namespace

bool PauseProcess(const ProcessHandle& handle) {
    return SignalGroup(handle, SIGSTOP);
}

bool ResumeProcess(const ProcessHandle& handle) {
    return SignalGroup(handle, SIGCONT);
}

ExitStatus ReapProcess(ProcessHandle& handle) {
    ExitStatus result;
    if (handle.pid > 0) {
        // What the child left running in its group ends with it; until the
        // child is reaped its pid names no other group, so the guard lets
        // go of the group first.
        ::kill(-handle.pid, SIGKILL);
        TellGuard('-', handle.pid);
        int status = 0;
        if (WaitPidRetry(handle.pid, &status, 0) == handle.pid) {
            if (WIFEXITED(status)) {
                result.kind = ExitStatus::Kind::Exited;
                result.code = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result.kind = ExitStatus::Kind::Signaled;
                result.code = WTERMSIG(status);
            }
        }
    }
    CloseFd(handle.pidfd);
    handle.pid = 0;
    return result;
}

} // namespace orv::proc
