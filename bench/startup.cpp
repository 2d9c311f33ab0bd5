// bench_startup [--rounds N] PROGRAM -- BASELINE
//
// Start-up time of two programs under the X server named by DISPLAY, taken
// the same way for both: from the moment the program is started until the
// server reports its first top-level window mapped (MapNotify on the root
// window). The two programs take turns; each is stopped and its windows gone
// before the next start. Prints one figure: the ratio PROGRAM / BASELINE.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
};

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

// Start the program, wait for its window, stop it. Seconds, or negative.
double StartOnce(Display& d, const std::vector<std::string>& command) {
    Drain(d);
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
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Its windows go with its connection; wait until none is left mapped.
    for (int i = 0; i < 200 && MappedTopLevels(d) > 0; ++i)
        usleep(5000);
    return mapped < 0 ? -1 : mapped - t0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::vector<std::string> program, baseline;
    std::vector<std::string>* into = &program;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--") == 0)
            into = &baseline;
        else
            into->push_back(argv[i]);
    }
    if (program.empty() || baseline.empty()) {
        std::fprintf(stderr, "usage: bench_startup [--rounds N] PROGRAM -- BASELINE\n");
        return 2;
    }
    Display d;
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

    // One start of each first: font caches, the loader's and the disk's.
    StartOnce(d, program);
    StartOnce(d, baseline);
    std::vector<double> ratios, programTimes, baselineTimes;
    for (int r = 0; r < rounds; ++r) {
        double p = 0, b = 0;
        if (r % 2 == 0) {
            p = StartOnce(d, program);
            b = StartOnce(d, baseline);
        } else {
            b = StartOnce(d, baseline);
            p = StartOnce(d, program);
        }
        if (p < 0 || b < 0) {
            std::fprintf(stderr, "bench_startup: a window never appeared\n");
            return 1;
        }
        ratios.push_back(p / b);
        programTimes.push_back(p);
        baselineTimes.push_back(b);
    }
    const double median = Median(ratios);
    const double spread = *std::max_element(ratios.begin(), ratios.end()) -
                          *std::min_element(ratios.begin(), ratios.end());
    std::printf("start-up: ratio %.2f (median of %d, spread %.2f) goal <= 2 %s  [program %.0f ms, "
                "bare Qt window %.0f ms, until the main window is mapped]\n",
                median, rounds, spread, median <= 2 ? "OK" : "MISSED", Median(programTimes) * 1000,
                Median(baselineTimes) * 1000);
    xcb_disconnect(d.c);
    return 0;
}
