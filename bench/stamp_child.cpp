// bench_stampchild: the encoder and the probe of the queue figure. It does
// nothing but append two lines to the file named by BENCH_STAMP_FILE, one as
// it starts and one as it ends, each a letter, a blank and the monotonic
// clock in nanoseconds, 22 bytes in all: "S " and "E " as the encoder, "P "
// and "Q " when started under the name ffprobe (it then writes no answer,
// so the probe has nothing to go by). The gaps between one encoder's end and
// the next one's start are the time the program spends between two encoder
// runs, the probe's run included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool StartedAsProbe(const char* argv0) {
    const char* slash = std::strrchr(argv0, '/');
    return std::strcmp(slash ? slash + 1 : argv0, "ffprobe") == 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv("BENCH_STAMP_FILE");
    if (!path)
        return 0;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const bool probe = argc > 0 && StartedAsProbe(argv[0]);
    Stamp(fd, probe ? 'P' : 'S');
    Stamp(fd, probe ? 'Q' : 'E');
    close(fd);
    return 0;
}
