#pragma once
// The operating-system primitives behind the child process runner: a pipe, a
// start from an argument vector, a timed wait, a peek, a read, a pause and a
// stop.
// Children never run through a shell, inherit no descriptor of ours but the
// pipe's write end (as standard output and standard error) and, when asked
// for, the read end of a channel (as standard input; /dev/null otherwise),
// and are killed when the program dies.
#include <QByteArray>
#include <QList>
#include <cstddef>
#include <sys/types.h>

namespace orv::proc {

struct Pipe {
    int readFd = -1;
    int writeFd = -1;
};

// A one-way pipe with close-on-exec on both ends; requestedSize is a hint for
// the pipe's buffer. False (and no descriptor open) when it cannot be made.
bool CreatePipe(Pipe& pipe, int requestedSize);

struct ProcessHandle {
    pid_t pid = 0;  // the child's process id
    int pidfd = -1; // descriptor of the process, waited on (-1 when not available)
};

// Start program (an absolute or relative path, not searched in PATH) with
// arguments (argv[1..]; argv[0] is the program). outFd becomes the child's
// standard output and standard error. On failure returns false and sets
// *errorCode to the errno of the failed start (ENOENT for a missing program,
// EACCES for one that is not executable, ...); nothing is left running.
// With an inFd, that descriptor becomes the child's standard input.
bool StartProcess(const QByteArray& program, const QList<QByteArray>& arguments, int outFd,
                  ProcessHandle& handle, int* errorCode, int inFd = -1);

// A two-way channel whose one end becomes a child's standard input
// (StartProcess's inFd) while we write to the other with SendAll
// (platform/WriteAll.h); both ends close on exec. False (and nothing open) when it cannot be made.
bool CreateInputChannel(Pipe& channel);

enum class WaitResult { Ended, Timeout, Failed };

// Wait at most `ms` milliseconds for the process to end; does not reap it.
// With a `wakeFd`, the wait also ends, reporting Timeout (the process still
// runs), as soon as data waits to be read there.
WaitResult WaitForProcess(const ProcessHandle& handle, int ms, int wakeFd = -1);

// Bytes waiting in the pipe without taking them; 0 when the query fails.
std::size_t BytesWaiting(int fd);

// Read what is waiting, at most n bytes, without waiting for more; 0 when the
// read fails or nothing is there.
std::size_t ReadAvailable(int fd, char* buffer, std::size_t n);

// Ask the process and its process group to end at once (SIGKILL).
// Asynchronous: the wait sees the end.
bool KillProcess(const ProcessHandle& handle);

// Stop the process and its process group where they stand (SIGSTOP), or
// let them go on (SIGCONT). A stopped process keeps what it has open and
// acts on no signal but SIGKILL and SIGCONT. False when the signal could not
// be sent.
bool PauseProcess(const ProcessHandle& handle);
bool ResumeProcess(const ProcessHandle& handle);

struct ExitStatus {
    enum class Kind { Exited, Signaled, Unknown } kind = Kind::Unknown;
    int code = 0; // exit code, or the signal number
};

// Reap the ended process, close its descriptor and return how it ended. What
// it left running in its process group (every child leads one) is killed
// first, so call this only once the process has ended. The handle is empty
// afterwards.
ExitStatus ReapProcess(ProcessHandle& handle);

// Whatever a child starts ends with the program also when the program is
// killed outright (the child itself is told to die with the program, but
// what it started in its process group is not): a guard, a small copy of the
// program made here, is told of every child's group as it starts and as it
// is reaped, and kills every group still running when the program is gone.
// Call it once, early (the guard keeps no descriptor of the program's but
// its own end of their channel). False when no guard could be made: then
// only the children themselves end with the program.
bool StartGroupGuard();

// Close a descriptor if it is open and set it to -1.
void CloseFd(int& fd);

} // namespace orv::proc
