// bench_startup [--rounds N] [--memory MS] [--verbose] PROGRAM -- BASELINE
//               [-- [--title NAME] OTHER]
//
// Start-up time of two programs under the X server named by DISPLAY, taken
// the same way for both: from the moment the program is started until the
// server reports its first top-level window mapped (MapNotify on the root
// window). The programs take turns; each is stopped and its windows gone
// before the next start. Prints the ratio PROGRAM / BASELINE, and with a
// third program also PROGRAM / OTHER.
//
// --memory MS: instead of the time, the resident memory of the program MS
// milliseconds after its window was mapped (idle by then), with the same
// ratios. --verbose names every window as it is mapped. --title NAME before
// a program's path: only the mapping of a window named NAME counts (a
// program that maps helper windows before its main window).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Display {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    bool verbose = false;
    std::string title;    // when set, only a window of this name counts
    double firstMap = -1; // seconds from the start until any window was mapped
};

std::string WindowName(Display& d, xcb_window_t window) {
    std::string name;
    if (xcb_get_property_reply_t* p = xcb_get_property_reply(
            d.c,
            xcb_get_property(d.c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr)) {
        name.assign(static_cast<const char*>(xcb_get_property_value(p)),
                    static_cast<std::size_t>(xcb_get_property_value_length(p)));
        std::free(p);
    }
    return name;
}

// Size and name of a window, for --verbose.
void Describe(Display& d, xcb_window_t window, double at) {
    int width = 0, height = 0;
    if (xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, window), nullptr)) {
        width = g->width;
        height = g->height;
        std::free(g);
    }
    std::fprintf(stderr, "  mapped after %.0f ms: %dx%d \"%s\"\n", at * 1000, width, height,
                 WindowName(d, window).c_str());
}

// Wait for an event of the given type on the root's children, or time out.
// Returns the time it arrived, or a negative number.
double WaitFor(Display& d, uint8_t type, double timeoutS) {
    const double end = Now() + timeoutS;
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(d.c)) {
            const uint8_t t = e->response_type & 0x7f;
            bool match = false;
            if (t == type && type == XCB_MAP_NOTIFY) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                match = m->event == d.root && !m->override_redirect;
                if (match && d.firstMap < 0)
                    d.firstMap = Now() - (end - timeoutS);
                if (match && d.verbose)
                    Describe(d, m->window, Now() - (end - timeoutS));
                if (match && !d.title.empty())
                    match = WindowName(d, m->window) == d.title;
            } else if (t == type) {
                match = true;
            }
            std::free(e);
            if (match)
                return Now();
        }
        const double left = end - Now();
        if (left <= 0)
            return -1;
        pollfd p{xcb_get_file_descriptor(d.c), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left * 1000) + 1);
    }
}

void Drain(Display& d) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(d.c))
        std::free(e);
}

// Number of mapped children of the root window.
int MappedTopLevels(Display& d) {
    int mapped = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(d.c, xcb_query_tree(d.c, d.root), nullptr);
    if (!tree)
        return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int n = xcb_query_tree_children_length(tree);
    for (int i = 0; i < n; ++i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
            d.c, xcb_get_window_attributes(d.c, children[i]), nullptr);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            ++mapped;
        std::free(a);
    }
    std::free(tree);
    return mapped;
}

// Resident memory of a process, in KiB (VmRSS of /proc/PID/status).
long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Start the program, wait for its window, stop it. Seconds until the window
// was mapped, or with memoryAfterMs >= 0 the resident KiB that long after;
// negative when the window never came.
double StartOnce(Display& d, const std::vector<std::string>& command, const std::string& title,
                 int memoryAfterMs = -1) {
    Drain(d);
    d.title = title;
    d.firstMap = -1;
    std::vector<char*> argv;
    for (const std::string& s : command)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double t0 = Now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        return -1;
    }
    const double mapped = WaitFor(d, XCB_MAP_NOTIFY, 30);
    long rss = -1;
    if (mapped >= 0 && memoryAfterMs >= 0) {
        usleep(static_cast<useconds_t>(memoryAfterMs) * 1000);
        rss = RssKb(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Its windows go with its connection; wait until none is left mapped.
    for (int i = 0; i < 200 && MappedTopLevels(d) > 0; ++i)
        usleep(5000);
    if (mapped < 0)
        return -1;
    return memoryAfterMs >= 0 ? static_cast<double>(rss) : mapped - t0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Ratio {
    double median = 0;
    double spread = 0;
};

Ratio Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size(); ++i)
        r.push_back(a[i] / b[i]);
    return {Median(r),
            *std::max_element(r.begin(), r.end()) - *std::min_element(r.begin(), r.end())};
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    int memoryAfterMs = -1;
    bool verbose = false;
    std::vector<std::vector<std::string>> commands(1);
    std::vector<std::string> titles(1);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--memory") == 0 && i + 1 < argc)
            memoryAfterMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc && commands.back().empty())
            titles.back() = argv[++i];
        else if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            titles.emplace_back();
        } else
            commands.back().push_back(argv[i]);
    }
    if (commands.size() < 2 || commands.size() > 3 || rounds < 1 ||
        std::any_of(commands.begin(), commands.end(), [](const auto& c) { return c.empty(); })) {
        std::fprintf(stderr, "usage: bench_startup [--rounds N] [--memory MS] [--verbose] PROGRAM "
                             "-- BASELINE [-- [--title NAME] OTHER]\n");
        return 2;
    }
    Display d;
    d.verbose = verbose;
    int screenNumber = 0;
    d.c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(d.c)) {
        std::fprintf(stderr, "bench_startup: cannot connect to the X server\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d.c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    d.root = it.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d.c, d.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d.c);

    // One start of each first: font caches, the loader's and the disk's, and
    // whatever a program sets up on its first run.
    for (std::size_t k = 0; k < commands.size(); ++k)
        StartOnce(d, commands[k], titles[k]);
    // The programs take turns, in a rotating order.
    const std::size_t n = commands.size();
    std::vector<std::vector<double>> values(n);
    std::vector<double> firstMaps; // of the third program
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t which = (static_cast<std::size_t>(r) + k) % n;
            const double v = StartOnce(d, commands[which], titles[which], memoryAfterMs);
            if (v < 0) {
                std::fprintf(stderr, "bench_startup: a window never appeared (%s)\n",
                             commands[which][0].c_str());
                return 1;
            }
            values[which].push_back(v);
            if (which == 2)
                firstMaps.push_back(d.firstMap);
        }
    }
    xcb_disconnect(d.c);

    const Ratio bare = Ratios(values[0], values[1]);
    const bool memory = memoryAfterMs >= 0;
    auto shown = [&](std::size_t which) {
        return memory ? Median(values[which]) / 1024 : Median(values[which]) * 1000;
    };
    const char* unit = memory ? "MB" : "ms";
    const char* what = memory ? "idle memory" : "start-up";
    std::printf("%s: ratio %.2f (median of %d, spread %.2f) goal <= 1.25 %s  [program %.1f %s, "
                "bare Qt window %.1f %s, %s]\n",
                what, bare.median, rounds, bare.spread, bare.median <= 1.25 ? "OK" : "MISSED",
                shown(0), unit, shown(1), unit,
                memory ? "resident memory after the window was mapped and left idle"
                       : "until the main window is mapped");
    if (n == 3) {
        const Ratio other = Ratios(values[0], values[2]);
        const std::string name = BaseName(commands[2].back());
        if (memory)
            std::printf("%s against %s: ratio %.2f (median of %d, spread %.2f), for information  "
                        "[program %.1f MB, %s %.1f MB]\n",
                        what, name.c_str(), other.median, rounds, other.spread, shown(0),
                        name.c_str(), shown(2));
        else
            std::printf("%s against %s: ratio %.2f (median of %d, spread %.2f) goal <= 1 %s  "
                        "[program %.1f ms, %s %.1f ms; its first window mapped after %.1f ms]\n",
                        what, name.c_str(), other.median, rounds, other.spread,
                        other.median <= 1 ? "OK" : "MISSED", shown(0), name.c_str(), shown(2),
                        Median(firstMaps) * 1000);
    }
    return 0;
}
