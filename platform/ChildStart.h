#pragma once
// What a child runs between vfork and exec. It shares the program's memory
// with the parent, which waits, and the program's other threads, which do
// not: only system calls on data prepared before the vfork, no allocation,
// no lock, nothing written but its own stack.
#include <sys/types.h>

namespace orv::proc::detail {

struct ChildSetup {
    const char* path;  // the program, zero-terminated
    char* const* argv; // argv[0] is the program; ends with a null pointer
    char* const* envp; // the child's environment; ends with a null pointer
    int outFd;         // becomes standard output and standard error
    int inFd;          // becomes standard input; -1: /dev/null does
    int errFd;         // the error pipe's write end: the errno of a failed start
    pid_t parentPid;   // the program's pid, to see a parent that died first
    int maxFd;         // descriptors at or above it are never open
};

// Set up the descriptors, the signals and the death signal, then exec; on a
// failure the errno goes down errFd and the child exits with 127.
[[noreturn]] void RunChild(const ChildSetup& setup);

} // namespace orv::proc::detail
