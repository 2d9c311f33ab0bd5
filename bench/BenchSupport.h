#pragma once
// Shared pieces of the benchmark programs: clocks, rounds and their summary,
// what the process uses (CPU, memory, descriptors, children), a plain child
// run to compare with, and a main window living in a folder of its own.
#include "common/Controls.h"
#include "platform/ProgramContext.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

namespace orv {
class ChildJob;
class RecordList;
class TerminalText;
class TFrKezelorekordF;
class TFrmkonverter_f;
} // namespace orv

namespace bench {

// The window's controls by their names, as the tests reach them.
using testsupport::control;

// Seconds on the monotonic clock.
double Now();

// CPU time this process has used (user and system), in seconds.
double CpuSeconds();

// Resident memory now and at its peak, in KiB (from /proc/self/status).
long RssKb();
long PeakRssKb();

// Open descriptors of this process.
int OpenFds();

// Children of this process that have ended and were not reaped.
int ZombieChildren();

// Median and spread (largest minus smallest) of a set of values.
struct Summary {
    double median = 0;
    double spread = 0;
    int count = 0;
};
Summary Summarize(std::vector<double> values);

// One figure's line: "<name>: ratio 1.012 (median of 5, spread 0.008) goal
// <= 1.03 OK". `value` names what is printed ("ratio", "ms", ...).
void PrintFigure(const QString& name, const QString& what, const Summary& s, int decimals,
                 const QString& goal, bool ok, const QString& note = QString());

// The helper program that plays a child (built beside the benchmarks).
QString FakeChildPath();

// Run a program directly: argv[0] is `program`, its standard output and
// error go into a pipe that a plain blocking read loop empties until the end
// of data, standard input is /dev/null; then wait for it. Returns the exit
// status as waitpid gives it (-1 when it could not start); *bytes gets the
// number of bytes read.
int RunPlain(const QString& program, const QStringList& arguments, long long* bytes = nullptr);

// Run one of this program's own commands in a process of its own and read
// the "name value" lines it prints (a figure measured without what the
// previous ones left behind in memory).
std::map<QString, double> RunSelf(const QStringList& arguments, int timeoutMs);

// Handle events until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs);

// Run the event loop for `ms`, as a window does that waits for its user.
void RunEventsFor(int ms);

// The window runs nothing: no child, no conversion step under way or about to
// begin.
bool WindowIdle(orv::TFrmkonverter_f& window);
// Run the event loop until the window runs nothing or the time is up; true
// when it runs nothing.
bool WaitWindowIdle(orv::TFrmkonverter_f& window, int timeoutMs);
// Run the event loop until the started job has reported its end or the time
// is up; true when it has.
bool WaitJobEnded(orv::ChildJob& job, int timeoutMs);

// The program's look: title, font and style as at start-up.
void UseProgramLook();

// A record's row on screen, its output fed as the queue feeds a conversion's:
// each chunk of the job's bytes through the run's TerminalText into the
// record's log, which the row shows (at most once a screen frame).
class ShownRow {
public:
    ShownRow();
    ~ShownRow();
    ShownRow(const ShownRow&) = delete;
    ShownRow& operator=(const ShownRow&) = delete;

    // A new run: its chunks go to the record's log from now on.
    void Follow(orv::ChildJob& job);
    // Or, chunk by chunk: a new run begins, then each chunk of its bytes as
    // the queue takes it.
    void NewRun();
    void Take(const QByteArray& chunk);
    // What the record's log holds, and what the row shows of it.
    QString Logged() const;
    QString Shown() const;
    // Run the event loop until the row shows what the log holds.
    bool WaitShown(int timeoutMs);

private:
    std::unique_ptr<orv::RecordList> m_records;
    std::unique_ptr<orv::TFrKezelorekordF> m_row;
    std::unique_ptr<orv::TerminalText> m_terminal;
};

// A main window whose executable folder is a temporary folder holding links
// named after the outside programs, and a settings file. Boxes are counted
// and printed, never shown; the import's dialog answers with `files`.
class WindowHarness {
public:
    // tools: program name ("ffmpeg", "mplayer") -> the file the link points to.
    explicit WindowHarness(const std::vector<std::pair<QString, QString>>& tools,
                           const QByteArray& settings = QByteArray());
    ~WindowHarness();

    QString folder() const;
    orv::TFrmkonverter_f& window() { return *m_window; }
    void open();
    void close();
    void import(const QStringList& files);
    int boxes() const { return m_boxes; }
    bool allConverted() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    orv::ProgramContext m_program;  // the window's program stands in m_dir
    orv::Application m_application; // the window's title and leave
    orv::ui::DialogService m_dialogs;
    std::unique_ptr<orv::TFrmkonverter_f> m_window;
    QStringList m_files;
    int m_boxes = 0;
};

} // namespace bench
