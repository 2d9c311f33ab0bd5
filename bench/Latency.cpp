// The latency of window events while a conversion waits on a silent encoder,
// against the same window idle. Another thread posts an event to the main
// window at random moments, as the window system's input arrives whenever it
// does; the time from posting until the window's event handling sees it is
// the latency.
#include "BenchSupport.h"
#include "Figures.h"

#include "app/Frmkonverter.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace bench {

namespace {

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 411);

class ProbeEvent : public QEvent {
public:
    ProbeEvent() : QEvent(kProbe), posted(Now()) {}
    const double posted;
};

// Sees the probes as the window's event handling reaches them.
class ProbeCatcher : public QObject {
public:
    std::vector<double> latenciesMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == kProbe) {
            latenciesMs.push_back((Now() - static_cast<ProbeEvent*>(event)->posted) * 1000);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Posts probes to `target` every 5 to 45 ms (at random) until stopped.
class ProbePoster {
public:
    explicit ProbePoster(QObject* target, unsigned seed) : m_target(target), m_random(seed) {
        m_thread = std::thread([this] {
            std::uniform_int_distribution<int> pause(5000, 45000);
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::microseconds(pause(m_random)));
                if (m_stop.load())
                    break;
                QCoreApplication::postEvent(m_target, new ProbeEvent);
                ++m_posted;
            }
        });
    }
    ~ProbePoster() { stop(); }
    int stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_posted;
    }

private:
    QObject* m_target;
    std::mt19937 m_random;
    std::atomic<bool> m_stop{false};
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
    ProbeCatcher catcher;
    w.installEventFilter(&catcher);
    // The encoder says nothing and ends after `ms`.
    qputenv("FAKECHILD_SCRIPT", QStringLiteral("--sleep %1").arg(ms).toUtf8());

    std::vector<double> busyMedians, idleMedians, busyAll, idleAll;
    unsigned seed = 1;
    auto side = [&](bool busy) {
        catcher.latenciesMs.clear();
        int posted = 0;
        {
            ProbePoster poster(&w, seed++);
            if (busy) {
                w.Records().front()->Converted = false;
                w.KonvertalClick(); // one record: returns when the encoder has ended
            } else {
                PumpUntil([] { return false; }, ms);
            }
            posted = poster.stop();
        }
        const int expected = posted;
        PumpUntil([&] { return static_cast<int>(catcher.latenciesMs.size()) >= expected; }, 2000);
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
    w.removeEventFilter(&catcher);
    qunsetenv("FAKECHILD_SCRIPT");
    if (busyAll.empty() || idleAll.empty()) {
        std::fprintf(stderr, "latency: no event was handled\n");
        return 1;
    }
    const Summary s = Summarize(busyMedians);
    const double worst = *std::max_element(busyAll.begin(), busyAll.end());
    const double idleWorst = *std::max_element(idleAll.begin(), idleAll.end());
    PrintFigure("latency during a run", "median ms", s, 2, "median <= 5 ms, worst <= 20 ms",
                s.median <= 5 && worst <= 20,
                QStringLiteral("worst %1 ms over %2 events; idle: median %3 ms, worst %4 ms; "
                               "events posted at random moments while a conversion waits %5 s "
                               "on a silent encoder")
                    .arg(worst, 0, 'f', 1)
                    .arg(busyAll.size())
                    .arg(Summarize(idleMedians).median, 0, 'f', 2)
                    .arg(idleWorst, 0, 'f', 1)
                    .arg(ms / 1000.0));
    return 0;
}

} // namespace bench
