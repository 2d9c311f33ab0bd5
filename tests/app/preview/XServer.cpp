// An Xvfb of the test program's own. It starts from a static object, that
// is before main() creates the application object, and the environment it
// leaves (DISPLAY, QT_QPA_PLATFORM=xcb) makes that object use it. The server
// picks a free display number itself (-displayfd), dies with the program and
// is stopped when the program ends. Child test programs started by a test
// inherit the display through the environment and start no server of their
// own.
#include "app/preview/XServer.h"

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set to the display of our own server; inherited by child test programs.
constexpr const char* kOwnDisplayVariable = "ORVANTO_TEST_XVFB_DISPLAY";

long long nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The discovery of the tests at build time only lists them.
bool onlyListingTests() {
    FILE* f = std::fopen("/proc/self/cmdline", "re");
    if (!f)
        return false;
    std::string cmdline;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        cmdline.append(buffer, n);
    std::fclose(f);
    return cmdline.find("--gtest_list_tests") != std::string::npos;
}

std::string findInPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate =
            (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

class OwnXServer {
public:
    OwnXServer() {
        if (const char* inherited = std::getenv(kOwnDisplayVariable); inherited && *inherited) {
            useDisplay(inherited);
            return;
        }
        if (onlyListingTests()) {
            why = "tests are only listed";
            return;
        }
        start();
    }

    ~OwnXServer() {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        const long long deadline = nowMs() + 5000;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (nowMs() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            ::usleep(10000);
        }
    }

    std::string why;

private:
    void useDisplay(const std::string& display) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv(kOwnDisplayVariable, display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        // With a display and no session bus named, the D-Bus library starts
        // one itself, forking from its connection thread; under the
        // sanitizers' allocator such a child can hang before its exec. The
        // tests' windows need no session bus: name one that refuses at once.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvanto-tests-no-bus", 0);
    }

    void start() {
        const std::string xvfb = findInPath("Xvfb");
        if (xvfb.empty()) {
            why = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            why = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            const int displayFd = ::dup(fds[1]); // without close-on-exec
            const int devNull = ::open("/dev/null", O_RDWR);
            if (displayFd < 0 || devNull < 0)
                ::_exit(127);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            char fdText[16];
            std::snprintf(fdText, sizeof fdText, "%d", displayFd);
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fdText, "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            why = std::string("no fork: ") + std::strerror(errno);
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        const long long deadline = nowMs() + 20000;
        for (;;) {
            const long long left = deadline - nowMs();
            pollfd p{fds[0], POLLIN, 0};
            const int r = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            why = "Xvfb did not start";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            return;
        }
        useDisplay(":" + number);
    }

    pid_t pid = -1;
};

OwnXServer server;

} // namespace

namespace xserver {

bool available() {
    const char* own = std::getenv(kOwnDisplayVariable);
    return own && *own && QGuiApplication::platformName() == QLatin1String("xcb");
}

QString whyUnavailable() {
    if (!server.why.empty())
        return QString::fromStdString(server.why);
    return QStringLiteral("the application does not run on our X server");
}

} // namespace xserver
