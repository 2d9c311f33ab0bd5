// The latency of window events while a conversion waits on a silent encoder,
// against the same window idle. Another thread posts an event to the main
// window at random moments, as the window system's input arrives whenever it
// does; the time from posting until the window's event handling sees it is
// the latency. With --x (under an X server) the events are key presses sent
// to the window through the X server.
#include "BenchSupport.h"
#include "Figures.h"

#include "app/Frmkonverter.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <xcb/xcb.h>

namespace bench {

namespace {

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 411);

class ProbeEvent : public QEvent {
public:
    ProbeEvent() : QEvent(kProbe), posted(Now()) {}
    const double posted;
};

// When the key presses on their way were sent to the X server, oldest first
// (the server delivers them in order).
std::mutex gKeysMutex;
std::deque<double> gKeysSent;

// Sees the probes (or the key presses) as the window's event handling
// reaches them.
class ProbeCatcher : public QObject {
public:
    std::vector<double> latenciesMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == kProbe) {
            latenciesMs.push_back((Now() - static_cast<ProbeEvent*>(event)->posted) * 1000);
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
            const double now = Now();
            std::lock_guard<std::mutex> lock(gKeysMutex);
            if (!gKeysSent.empty()) {
                latenciesMs.push_back((now - gKeysSent.front()) * 1000);
                gKeysSent.pop_front();
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Sends a press and a release of the left Shift key to an X window over a
// connection of its own.
class KeySender {
public:
    explicit KeySender(WId window) : m_window(static_cast<xcb_window_t>(window)) {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        // The key code of Shift_L (keysym 0xffe1) in the server's map.
        const xcb_keycode_t first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        if (xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
                m_c, xcb_get_keyboard_mapping(m_c, first, static_cast<uint8_t>(count)), nullptr)) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int i = 0; i < count * map->keysyms_per_keycode && !m_code; ++i)
                if (syms[i] == 0xffe1)
                    m_code = static_cast<xcb_keycode_t>(first + i / map->keysyms_per_keycode);
            std::free(map);
        }
    }
    ~KeySender() { xcb_disconnect(m_c); }
    bool ok() const { return !xcb_connection_has_error(m_c) && m_code != 0; }
    void press() {
        send(XCB_KEY_PRESS, XCB_EVENT_MASK_KEY_PRESS);
        send(XCB_KEY_RELEASE, XCB_EVENT_MASK_KEY_RELEASE);
    }

private:
    void send(uint8_t type, uint32_t mask) {
        xcb_key_press_event_t e{};
        e.response_type = type;
        e.detail = m_code;
        e.time = XCB_CURRENT_TIME;
        e.root = m_root;
        e.event = m_window;
        e.same_screen = 1;
        xcb_send_event(m_c, 0, m_window, mask, reinterpret_cast<const char*>(&e));
        if (type == XCB_KEY_PRESS) {
            std::lock_guard<std::mutex> lock(gKeysMutex);
            gKeysSent.push_back(Now());
        }
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_code = 0;
};

// Posts probes to `target` every 5 to 45 ms (at random) until stopped, or
// with `keys` sends key presses to its X window instead. A stop wakes the
// poster at once: the window's thread, which stops it, must not wait out a
// pause while a probe it has yet to handle is waiting for it.
class ProbePoster {
public:
    ProbePoster(QWidget* target, unsigned randomStart, KeySender* keys)
        : m_target(target), m_random(randomStart) {
        m_thread = std::thread([this, keys] {
            std::uniform_int_distribution<int> pause(5000, 45000);
            std::unique_lock lock(m_mutex);
            while (!m_stop) {
                if (m_wake.wait_for(lock, std::chrono::microseconds(pause(m_random)),
                                    [this] { return m_stop; }))
                    break;
                if (keys)
                    keys->press();
                else
                    QCoreApplication::postEvent(m_target, new ProbeEvent);
                ++m_posted;
            }
        });
    }
    ~ProbePoster() { stop(); }
    int stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return m_posted;
    }

private:
    QWidget* m_target;
    std::mt19937 m_random;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // guarded by m_mutex
    int m_posted = 0;
    std::thread m_thread;
};

double Median(std::vector<double> v) {
    return Summarize(std::move(v)).median;
}

} // namespace

int Latency(const Options& o) {
    const int rounds = o.intValue("rounds", 5);
    const int ms = o.intValue("ms", 3000);
    UseProgramLook();
    WindowHarness h({{"ffmpeg", FakeChildPath()}},
                    "[Settings]\r\nCmbVideoBeallitas->ItemIndex=3\r\n");
    h.open();
    auto& w = h.window();
    w.show();
    QFile clip(QDir(h.folder()).filePath("clip.avi"));
    clip.open(QIODevice::WriteOnly);
    clip.write("x");
    clip.close();
    h.import({clip.fileName()});
    PumpUntil([] { return false; }, 300); // the first paints
    // --x: key presses sent through the X server (run under an X server).
    std::unique_ptr<KeySender> keys;
    if (o.has("x")) {
        keys = std::make_unique<KeySender>(w.winId());
        if (!keys->ok()) {
            std::fprintf(stderr, "latency: no X server or no Shift key\n");
            return 2;
        }
    }
    ProbeCatcher catcher;
    qApp->installEventFilter(&catcher);
    // The encoder says nothing and ends after `ms`.
    qputenv("FAKECHILD_SCRIPT", QStringLiteral("--sleep %1").arg(ms).toUtf8());

    std::vector<double> busyMedians, idleMedians, busyAll, idleAll;
    unsigned randomStart = 1;
    auto side = [&](bool busy) {
        catcher.latenciesMs.clear();
        int posted = 0;
        {
            ProbePoster poster(&w, randomStart++, keys.get());
            if (busy) {
                w.VideoRecords().Requeue(0);
                // Returns at once; the window waits in its event loop.
                control<QToolButton>(w, "Konvertal")->click();
                if (!WaitWindowIdle(w, ms + 60000))
                    std::fprintf(stderr, "latency: the conversion did not end\n");
            } else {
                RunEventsFor(ms);
            }
            posted = poster.stop();
        }
        const int expected = posted;
        PumpUntil([&] { return static_cast<int>(catcher.latenciesMs.size()) >= expected; }, 2000);
        {
            std::lock_guard<std::mutex> lock(gKeysMutex);
            gKeysSent.clear(); // presses that never arrived
        }
        if (catcher.latenciesMs.empty())
            return;
        (busy ? busyMedians : idleMedians).push_back(Median(catcher.latenciesMs));
        auto& all = busy ? busyAll : idleAll;
        all.insert(all.end(), catcher.latenciesMs.begin(), catcher.latenciesMs.end());
    };
    for (int r = 0; r < rounds; ++r) {
        side(r % 2 == 0);
        side(r % 2 != 0);
    }
    qApp->removeEventFilter(&catcher);
    qunsetenv("FAKECHILD_SCRIPT");
    if (busyAll.empty() || idleAll.empty()) {
        std::fprintf(stderr, "latency: no event was handled\n");
        return 1;
    }
    const Summary s = Summarize(busyMedians);
    const double worst = *std::max_element(busyAll.begin(), busyAll.end());
    const double idleWorst = *std::max_element(idleAll.begin(), idleAll.end());
    PrintFigure(keys ? "key press latency during a run" : "latency during a run", "median ms", s, 2,
                "median <= 5 ms, worst <= 20 ms", s.median <= 5 && worst <= 20,
                QStringLiteral("worst %1 ms over %2 events; idle: median %3 ms, worst %4 ms; "
                               "%6 at random moments while a conversion waits %5 s "
                               "on a silent encoder")
                    .arg(worst, 0, 'f', 1)
                    .arg(busyAll.size())
                    .arg(Summarize(idleMedians).median, 0, 'f', 2)
                    .arg(idleWorst, 0, 'f', 1)
                    .arg(ms / 1000.0)
                    .arg(keys ? QStringLiteral("key presses sent through the X server")
                              : QStringLiteral("events posted")));
    return 0;
}

} // namespace bench
