/*
 * Measures time, memory, descriptors and children for benchmark programs, and drives the pieces
 * being measured. Process figures come from system calls and /proc, and Summarize condenses
 * repeated rounds into the line that PrintFigure writes. Children run either through a bare
 * spawn-and-read loop, as a baseline, or as jobs whose chunks pass through a TerminalText into a
 * record's log and on to its row. A harness builds a main window over a temporary folder; it must
 * be opened before it is used. The waiting helpers run the Qt event loop in the calling thread, so
 * a QApplication must exist by then.
 */
#include "BenchSupport.h"

#include "app/Frmkonverter.h"
#include "conversion/QueueController.h"
#include "process/ChildJob.h"
#include "process/ChildJobs.h"
#include "process/TerminalText.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/ProgramFont.h"
#include "ui/StyleManager.h"
#include "update/VersionCheck.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

// The zero point is arbitrary, so only differences between two calls mean anything; setting the
// wall clock does not disturb them.
double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// RUSAGE_SELF covers all threads of this process but leaves out its children, so a child's work
// has to be measured separately.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

namespace {

// Returns the number after "name:", or -1 when the file or the field is missing. A line "VmRSS:
// 5120 kB" gives 5120: strtol skips the padding and stops at the unit.
long StatusField(const char* name) {
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t len = std::strlen(name);
    while (std::fgets(line, sizeof line, f)) {
        // Requiring the colon right after the name keeps a longer field that begins with the same
        // letters from matching.
        if (std::strncmp(line, name, len) == 0 && line[len] == ':') {
            value = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

} // namespace

long RssKb() {
    return StatusField("VmRSS");
}

long PeakRssKb() {
    return StatusField("VmHWM");
}

int OpenFds() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
            ++count;
    closedir(dir);
    return count - 1; // the listing's own descriptor
}

// Walks the numeric entries of /proc and counts those in state Z whose parent is this process; -1
// means /proc could not be opened. A process that vanishes between readdir and fopen is skipped.
int ZombieChildren() {
    const pid_t self = getpid();
    DIR* dir = opendir("/proc");
    if (!dir)
        return -1;
    int count = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE* f = std::fopen(path, "re");
        if (!f)
            continue;
        // A longer line is cut off here, which does no harm: the state and parent come right after
        // the name, near the start.
        char buffer[512];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
        std::fclose(f);
        buffer[n] = '\0';
        // "pid (comm) S ppid ...": the name may hold blanks and brackets.
        const char* close = std::strrchr(buffer, ')');
        if (!close)
            continue;
        char state = 0;
        int ppid = 0;
        // For "4242 (a) b) Z 100 ..." the last bracket leaves " Z 100 ...", so state is Z and ppid
        // is 100.
        if (std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == self && state == 'Z')
            ++count;
    }
    closedir(dir);
    return count;
}

// Takes its values by copy, so sorting leaves the caller's order alone. No values give zeros with
// count 0. For 3, 1, 2, 10 the median is (2 + 3) / 2 = 2.5 and the spread 10 - 1 = 9.
Summary Summarize(std::vector<double> values) {
    Summary s;
    s.count = static_cast<int>(values.size());
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.spread = values.back() - values.front();
    return s;
}

void PrintFigure(const QString& name, const QString& what, const Summary& s, int decimals,
                 const QString& goal, bool ok, const QString& note) {
    QString line = QStringLiteral("%1: %2 %3 (median of %4, spread %5) goal %6 %7")
                       .arg(name, what, QString::number(s.median, 'f', decimals))
                       .arg(s.count)
                       .arg(QString::number(s.spread, 'f', decimals), goal,
                            ok ? QStringLiteral("OK") : QStringLiteral("MISSED"));
    // The note is appended after the arg calls, so a percent sign in it cannot be taken for a
    // placeholder.
    if (!note.isEmpty())
        line += QStringLiteral("  [") + note + u']';
    std::printf("%s\n", line.toUtf8().constData());
    // Output to a pipe or file is block buffered; flushing makes each figure appear as soon as it
    // is known.
    std::fflush(stdout);
}

QString FakeChildPath() {
    return QStringLiteral(BENCH_FAKECHILD_PATH);
}

int RunPlain(const QString& program, const QStringList& arguments, long long* bytes) {
    if (bytes)
        *bytes = 0;
    int fds[2];
    // Close-on-exec keeps both original ends out of the child. The copies that dup2 makes on 1 and
    // 2 lose the flag and stay open there.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const QByteArray path = program.toLocal8Bit();
    // Owns the bytes that argv points into, so it must stay alive and unchanged until posix_spawn
    // has returned.
    std::vector<QByteArray> args;
    args.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.constData()));
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, path.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before reading: while it is open, read would never report
    // the end of data and the loop would hang.
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        return -1;
    }
    static char buffer[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means every write end is closed, including those inherited by the child's own
        // children; a read error ends the loop too.
        if (n <= 0)
            break;
        if (bytes)
            *bytes += n;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // This is the raw wait status, not the exit code: a child that exits with 3 gives 768 here, to
    // be decoded with WEXITSTATUS.
    return status;
}

// Lines that do not split into exactly two parts at blanks are ignored, and a repeated name keeps
// its last value. After a timeout, whatever has arrived by then is still parsed, and the QProcess
// destructor kills the child. A caller should therefore check that the name it wants is present.
std::map<QString, double> RunSelf(const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    p.waitForFinished(timeoutMs);
    std::map<QString, double> values;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values[QString::fromLatin1(parts[0])] = parts[1].toDouble();
    }
    return values;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0, without handling events. processEvents returns once nothing is pending, so this polls and
// uses CPU time that CpuSeconds counts; RunEventsFor sleeps between events instead.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    const double end = Now() + timeoutMs / 1000.0;
    while (!condition()) {
        if (Now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void RunEventsFor(int ms) {
    QEventLoop loop;
    // A precise timer keeps to the millisecond, where the default coarse one may be off by about
    // five percent.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WindowIdle(orv::TFrmkonverter_f& window) {
    return !window.Children().AnyRunning() && !window.Queue().Busy();
}

bool WaitWindowIdle(orv::TFrmkonverter_f& window, int timeoutMs) {
    if (WindowIdle(window))
        return true;
    QEventLoop loop;
    // A child that ends is heard of by its owner before the queue takes the
    // step further: look once what its end set off has been handled.
    auto look = [&] {
        // A zero timer fires only after control is back in the event loop, when the other
        // receivers of the signal have run. Having the loop as its context drops a pending look
        // once the loop is gone.
        QTimer::singleShot(0, &loop, [&] {
            if (WindowIdle(window))
                loop.quit();
        });
    };
    QObject::connect(&window.Children(), &orv::ChildJobs::changed, &loop, look);
    QObject::connect(&window.Queue(), &orv::QueueController::batchEnded, &loop, look);
    QObject::connect(&window.Queue(), &orv::QueueController::recordEnded, &loop, look);
    // Now and then as well, should a change come without a signal.
    QTimer now;
    QObject::connect(&now, &QTimer::timeout, &loop, look);
    now.start(1000);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asks again instead of noting which timer quit the loop, so a window that falls idle right at
    // the deadline still counts.
    return WindowIdle(window);
}

bool WaitJobEnded(orv::ChildJob& job, int timeoutMs) {
    // A job that is already over will not signal again, and waiting for it would use up the whole
    // timeout.
    if (!job.Running())
        return true;
    QEventLoop loop;
    QObject::connect(&job, &orv::ChildJob::ended, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !job.Running();
}

void UseProgramLook() {
    orv::UseProgramFont();
    orv::StyleManager::TrySetStyle(QStringLiteral("Ruby Graphite"), nullptr);
}

// Prepares the folder, links, settings and dialog answers, but builds no window; open does that.
// The dialog handlers capture this, so the harness must stay at its address.
WindowHarness::WindowHarness(const std::vector<std::pair<QString, QString>>& tools,
                             const QByteArray& settings)
    : m_dir(std::make_unique<QTemporaryDir>()), m_application(QStringLiteral("Orvanto")),
      m_dialogs(m_application) {
    for (const auto& [name, target] : tools)
        QFile::link(target, m_dir->filePath(name));
    if (!settings.isEmpty()) {
        QFile f(m_dir->filePath(QStringLiteral("konverter.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(settings);
    }
    m_program.exePath = m_dir->filePath(QStringLiteral("orvanto"));
    // A closed local port: the start-up check fails at once.
    m_program.versionTextUrl = QStringLiteral("http://127.0.0.1:9/orvanto.txt");
    m_dialogs.box = [this](orv::ui::BoxKind, const QString&, const QString& text) {
        ++m_boxes;
        std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
    };
    m_dialogs.openFiles = [this](const orv::ui::OpenDialogRequest&) -> std::optional<QStringList> {
        return m_files;
    };
}

WindowHarness::~WindowHarness() {
    close();
}

QString WindowHarness::folder() const {
    return m_dir->path();
}

void WindowHarness::open() {
    // Destroys the old window before the new one is built; the assignment alone would have both
    // alive for a while.
    m_window.reset();
    m_window = std::make_unique<orv::TFrmkonverter_f>(m_program, m_application, m_dialogs);
}

void WindowHarness::close() {
    m_window.reset();
}

void WindowHarness::import(const QStringList& files) {
    // Must be set before the click, because the file dialog's handler answers with whatever
    // m_files holds when it is called.
    m_files = files;
    control<QToolButton>(*m_window, "ToolButton1")->click();
}

// An empty list also gives true, so a caller should make sure that the import added records.
bool WindowHarness::allConverted() const {
    const orv::RecordList& records = m_window->VideoRecords();
    for (int i = 0; i < records.Count(); ++i)
        if (!records.At(i).Converted)
            return false;
    return true;
}

ShownRow::ShownRow()
    : m_records(std::make_unique<orv::RecordList>()),
      m_row(std::make_unique<orv::TFrKezelorekordF>()),
      m_terminal(std::make_unique<orv::TerminalText>()) {
    // Take and Logged address this record as index 0, so it has to remain the first in the list.
    const int index = m_records->Add(
        {QStringLiteral("clip.avi"), QStringLiteral("/clip.avi"), QStringLiteral("1 KB")}, 0);
    m_row->Bind(m_records.get(), index);
    QObject::connect(m_records.get(), &orv::RecordList::changed, m_row.get(),
                     [row = m_row.get(), index](int changed, orv::RecordChange what) {
                         // A negative index is not tied to one record, so the row refreshes for it
                         // as well.
                         if (changed == index || changed < 0)
                             row->Show(what);
                     });
    m_row->resize(760, 110);
    m_row->show();
    // The condition never holds, so this simply handles events for 50 ms and lets the row appear
    // before anything is measured.
    PumpUntil([] { return false; }, 50);
}

// Defaulted here because the header only forward-declares the members' types, and unique_ptr needs
// them complete to delete them. The row is destroyed before the record list it is bound to.
ShownRow::~ShownRow() = default;

// A fresh TerminalText keeps what the last run's output left in the reader out of the next one;
// the record's log is not cleared here.
void ShownRow::NewRun() {
    m_terminal = std::make_unique<orv::TerminalText>();
}

// The connection lasts until the job or the row is destroyed, so following the same job twice
// would take each chunk twice.
void ShownRow::Follow(orv::ChildJob& job) {
    NewRun();
    QObject::connect(&job, &orv::ChildJob::output, m_row.get(),
                     [this](const QByteArray& chunk) { Take(chunk); });
}

void ShownRow::Take(const QByteArray& chunk) {
    // When Read yields no text for a chunk, the log stays as it is.
    if (const std::optional<QString> text = m_terminal->Read(chunk))
        m_records->SetLog(0, *text);
}

QString ShownRow::Logged() const {
    return m_records->At(0).logText;
}

QString ShownRow::Shown() const {
    const auto* log = m_row->Control<QPlainTextEdit>("log");
    return log ? log->toPlainText() : QString();
}

bool ShownRow::WaitShown(int timeoutMs) {
    return PumpUntil([this] { return Shown() == Logged(); }, timeoutMs);
}

} // namespace bench
