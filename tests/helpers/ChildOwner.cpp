// Plays the program for the test of what a killed program leaves behind: it
// starts the guard of its children's process groups, as the program does at
// its start, then one child running the command given, writes "started" and
// waits to be killed.
//   childowner PROGRAM [ARGUMENTS...]
#include "platform/ChildProcess.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    orv::proc::StartGroupGuard();
    QList<QByteArray> arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    orv::proc::ProcessHandle child;
    int error = 0;
    if (output < 0 || !orv::proc::StartProcess(argv[1], arguments, output, child, &error))
        return 3;
    std::printf("started\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
