// bench_stampchild: the encoder of the queue figure. It does nothing but
// append two lines to the file named by BENCH_STAMP_FILE, one as it starts
// and one as it ends, each "S " or "E " and the monotonic clock in
// nanoseconds, 22 bytes in all; the gaps between one end and the next start
// are the time the program spends between two encoder runs.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

void Stamp(int fd, char kind) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%c %019lld\n", kind,
                                static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
    if (write(fd, line, static_cast<size_t>(n)) != n)
        std::exit(1);
}

} // namespace

int main() {
    const char* path = std::getenv("BENCH_STAMP_FILE");
    if (!path)
        return 0;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    Stamp(fd, 'S');
    Stamp(fd, 'E');
    close(fd);
    return 0;
}
