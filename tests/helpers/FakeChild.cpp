// fakechild: a small program that plays a child process (the encoder, the
// player) in tests. It carries out the actions given as its arguments, in
// order:
//
//   --record FILE           write its own argv (argv[0] included), each
//                           argument followed by a zero byte, to FILE
//   --record-environment FILE
//                           write its environment, each "NAME=value"
//                           followed by a zero byte, to FILE
//   --write N               write N bytes of the pattern "0123456789" repeated,
//                           in one write when the pipe has room for them
//   --write-text TEXT       write TEXT (no newline added)
//   --write-lines N         write the lines "line 1" to "line N", each ending
//                           with a newline, in one write
//   --write-zero-split      write "before" 0 "after"
//   --sleep MS              sleep MS milliseconds
//   --burst BYTES COUNT DELAY_MS
//                           COUNT times: write BYTES bytes of the pattern,
//                           then sleep DELAY_MS milliseconds
//   --exit CODE             exit at once with CODE
//   --signal SIG            kill itself with signal SIG
//   --wait-stdin-eof        read standard input until end-of-data; exit 3 when
//                           data arrives instead or nothing ends it within 5 s
//   --list-fds FILE         write one line "FD TARGET" per open descriptor
//                           (the target of /proc/self/fd/FD) to FILE
//   --signal-state FILE     write the "SigBlk:" and "SigIgn:" lines of
//                           /proc/self/status (blocked and ignored signals)
//   --touch FILE            create FILE, empty (a sign for the test that the
//                           actions before it are done)
//   --fork-sleeper FILE     start a child of its own that writes its pid to
//                           FILE and sleeps 60 s (what an encoder's helper
//                           left running would do); goes on once FILE is there
//   --write-output TEXT     write TEXT into the file named by its own last
//                           argument (where an encoder's output stands), as
//                           an encoder opens its output
//   --wait-gone FILE        wait until FILE no longer exists (the test's sign
//                           to go on); exit 3 when it is still there after 30 s
//   --end                   stop reading actions; the arguments after it are
//                           only data (for --record)
//
// Without --exit the program exits with 0 after the last action; an unknown
// option exits with 100.
//
// Run as a stand-in for a real program, it is started with that program's
// own arguments (e.g. "-i in.avi -vcodec mpeg4 out.avi"). When it has no
// argument or its first one does not start with "--", it takes its actions from the
// environment variable FAKECHILD_SCRIPT instead, split at blanks, e.g.
//   FAKECHILD_SCRIPT="--record /tmp/args --sleep 200 --exit 0"
// (without the variable it just exits with 0). --record still writes the real
// argv then.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int gArgc = 0;
char** gArgv = nullptr;

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, content.data(), content.size());
    return close(fd) == 0 && ok;
}

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('0' + i % 10);
    return s;
}

void SleepMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::string ListFds() {
    // Collect first, then read the links: the directory's own descriptor is
    // left out.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return "error\n";
    const int own = dirfd(dir);
    std::vector<int> fds;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const int fd = atoi(e->d_name);
        if (fd != own)
            fds.push_back(fd);
    }
    closedir(dir);
    std::string out;
    for (int fd : fds) {
        char link[64];
        char target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        out += std::to_string(fd) + " " + target + "\n";
    }
    return out;
}

std::string SignalState() {
    FILE* f = fopen("/proc/self/status", "re");
    if (!f)
        return "error\n";
    std::string out;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0)
            out += line;
    }
    fclose(f);
    return out;
}

int WaitStdinEof() {
    const long long limitMs = 5000;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long spent =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= limitMs)
            return 3;
        pollfd p{0, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(limitMs - spent));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return 3;
        char c;
        const ssize_t n = read(0, &c, 1);
        if (n == 0)
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        return 3;
    }
}

int WaitUntilGone(const std::string& path) {
    for (int waited = 0; waited < 30000; waited += 5) {
        if (access(path.c_str(), F_OK) != 0)
            return 0;
        SleepMs(5);
    }
    return 3;
}

// Carry out the actions; returns the exit code.
int Run(const std::vector<std::string>& args) {
    size_t i = 0;
    auto next = [&](const char* option) -> std::string {
        if (i >= args.size()) {
            fprintf(stderr, "fakechild: %s needs a value\n", option);
            exit(100);
        }
        return args[i++];
    };
    while (i < args.size()) {
        const std::string option = args[i++];
        if (option == "--record") {
            std::string content;
            for (int k = 0; k < gArgc; ++k) {
                content += gArgv[k];
                content += '\0';
            }
            if (!WriteFile(next("--record"), content))
                return 101;
        } else if (option == "--record-environment") {
            std::string content;
            for (char** entry = environ; *entry; ++entry) {
                content += *entry;
                content += '\0';
            }
            if (!WriteFile(next("--record-environment"), content))
                return 101;
        } else if (option == "--write") {
            const std::string bytes = Pattern(strtoul(next("--write").c_str(), nullptr, 10));
            if (!WriteAll(1, bytes.data(), bytes.size()))
                return 102;
        } else if (option == "--write-text") {
            const std::string text = next("--write-text");
            if (!WriteAll(1, text.data(), text.size()))
                return 102;
        } else if (option == "--write-lines") {
            const unsigned long count = strtoul(next("--write-lines").c_str(), nullptr, 10);
            std::string lines;
            for (unsigned long n = 1; n <= count; ++n)
                lines += "line " + std::to_string(n) + "\n";
            if (!WriteAll(1, lines.data(), lines.size()))
                return 102;
        } else if (option == "--write-zero-split") {
            static const char bytes[] = "before\0after";
            if (!WriteAll(1, bytes, sizeof bytes - 1))
                return 102;
        } else if (option == "--sleep") {
            SleepMs(strtol(next("--sleep").c_str(), nullptr, 10));
        } else if (option == "--burst") {
            const size_t bytes = strtoul(next("--burst").c_str(), nullptr, 10);
            const long count = strtol(next("--burst").c_str(), nullptr, 10);
            const long delay = strtol(next("--burst").c_str(), nullptr, 10);
            const std::string data = Pattern(bytes);
            for (long k = 0; k < count; ++k) {
                if (!WriteAll(1, data.data(), data.size()))
                    return 102;
                SleepMs(delay);
            }
        } else if (option == "--exit") {
            return static_cast<int>(strtol(next("--exit").c_str(), nullptr, 10));
        } else if (option == "--signal") {
            const int sig = static_cast<int>(strtol(next("--signal").c_str(), nullptr, 10));
            signal(sig, SIG_DFL);
            raise(sig);
            return 104;
        } else if (option == "--wait-stdin-eof") {
            if (const int code = WaitStdinEof())
                return code;
        } else if (option == "--list-fds") {
            const std::string list = ListFds();
            if (!WriteFile(next("--list-fds"), list))
                return 101;
        } else if (option == "--signal-state") {
            if (!WriteFile(next("--signal-state"), SignalState()))
                return 101;
        } else if (option == "--wait-gone") {
            if (const int code = WaitUntilGone(next("--wait-gone")))
                return code;
        } else if (option == "--end") {
            break;
        } else if (option == "--touch") {
            if (!WriteFile(next("--touch"), ""))
                return 101;
        } else if (option == "--fork-sleeper") {
            const std::string file = next("--fork-sleeper");
            int written[2];
            if (pipe(written) != 0)
                return 101;
            const pid_t sleeper = fork();
            if (sleeper < 0)
                return 101;
            if (sleeper == 0) {
                close(written[0]);
                const std::string temporary = file + ".new";
                if (WriteFile(temporary, std::to_string(getpid())))
                    rename(temporary.c_str(), file.c_str());
                close(written[1]);
                struct timespec ts {
                    60, 0
                };
                while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
                }
                _exit(0);
            }
            // Go on once the pid is written.
            close(written[1]);
            char ignored = 0;
            while (read(written[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            close(written[0]);
        } else if (option == "--write-output") {
            // The encoder's output is its last argument.
            const std::string text = next("--write-output");
            if (gArgc < 2 || !WriteFile(gArgv[gArgc - 1], text))
                return 101;
        } else {
            fprintf(stderr, "fakechild: unknown option %s\n", option.c_str());
            return 100;
        }
    }
    return 0;
}

std::vector<std::string> SplitBlanks(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

} // namespace

// The leak check at exit stops the process's threads to look at them; a
// child that tests have stopped and continued can spin there for good. This
// helper's leaks are of no interest.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    gArgc = argc;
    gArgv = argv;
    std::vector<std::string> args;
    if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
        args.assign(argv + 1, argv + argc);
    } else if (const char* script = getenv("FAKECHILD_SCRIPT")) {
        args = SplitBlanks(script);
    }
    return Run(args);
}
