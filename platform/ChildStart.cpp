// The child's side of a start: everything here runs in the child between
// vfork and exec.
#include "platform/ChildStart.h"

#include "platform/WriteAll.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orv::proc::detail {

namespace {

#ifndef CLOSE_RANGE_CLOEXEC
constexpr unsigned int CLOSE_RANGE_CLOEXEC = 1U << 2;
#endif

[[noreturn]] void ChildFail(int errFd, int error) {
    WriteAll(errFd, &error, sizeof error);
    ::_exit(127);
}

// Move a descriptor to 3 or above (close-on-exec), so that setting up 0, 1 and
// 2 cannot overwrite it. Returns -1 on failure.
int MoveAboveStdio(int fd) {
    if (fd > 2)
        return fd;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void MarkCloexec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Layout of the records that getdents64 fills in.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Mark every open descriptor from 3 up close-on-exec by listing
// /proc/self/fd with raw getdents64 (no allocation). False when the listing
// cannot be read.
bool MarkCloexecFromProc() {
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n < 0) {
            ::close(dir);
            return false;
        }
        if (n == 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + pos);
            pos += entry->d_reclen;
            int fd = 0;
            const char* c = entry->d_name;
            if (*c < '0' || *c > '9')
                continue;
            for (; *c >= '0' && *c <= '9'; ++c)
                fd = fd * 10 + (*c - '0');
            if (fd > 2 && fd != dir)
                MarkCloexec(fd);
        }
    }
    ::close(dir);
    return true;
}

void MarkAllCloexecFrom3(int maxFd) {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    if (MarkCloexecFromProc())
        return;
    for (int fd = 3; fd < maxFd; ++fd)
        MarkCloexec(fd);
}

} // namespace

[[noreturn]] void RunChild(const ChildSetup& s) {
    // Die with the program. The parent may have died before the request
    // took effect: then we have been re-parented already and must not run.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != s.parentPid)
        ::_exit(127);
    // A process group of its own, so that whatever the program starts in
    // turn is stopped with it.
    ::setpgid(0, 0);

    const int errFd = MoveAboveStdio(s.errFd);
    if (errFd < 0)
        ChildFail(s.errFd, errno);
    const int outFd = MoveAboveStdio(s.outFd);
    if (outFd < 0)
        ChildFail(errFd, errno);

    const int inFd = s.inFd >= 0 ? MoveAboveStdio(s.inFd) : ::open("/dev/null", O_RDONLY);
    if (inFd < 0)
        ChildFail(errFd, errno);
    if (inFd != 0) {
        if (::dup2(inFd, 0) < 0)
            ChildFail(errFd, errno);
        if (inFd > 2)
            ::close(inFd);
    }
    if (::dup2(outFd, 1) < 0 || ::dup2(outFd, 2) < 0)
        ChildFail(errFd, errno);

    MarkAllCloexecFrom3(s.maxFd);

    // Dispositions: ignored signals stay ignored across exec, handled ones
    // become default there anyway. Reset them all, then unblock everything.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    ::execve(s.path, s.argv, s.envp);
    ChildFail(errFd, errno);
}

} // namespace orv::proc::detail
