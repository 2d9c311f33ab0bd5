#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <sys/types.h>

class QObject;

namespace testsupport {

// Handle events until the condition holds (true) or `ms` have passed (false).
template <class F> bool waitFor(F condition, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// For checks that something does not happen: handles events until the
// condition holds or `ms` have passed; true when it never held. Ends as soon
// as the fault shows.
template <class F> bool neverWithin(F condition, int ms) {
    return !waitFor(condition, ms);
}

// Runs `action` once, from inside whatever wait is going on (the event loop,
// a child's run), as soon as `condition` holds. Checked every 10 ms for as
// long as `owner` lives.
void when(QObject* owner, std::function<bool()> condition, std::function<void()> action);

// Path of the helper program that plays a child process.
QString fakeChildPath();

// The state letter /proc gives a process: 'R' running, 'S' asleep, 'T'
// stopped, 'Z' ended but not reaped, ...; 0 when there is no such process.
char processState(pid_t pid);
// The process has ended: it is gone, or waits to be reaped by whoever has it.
bool processEnded(pid_t pid);

// Run an outside program to its end, at most a minute (longer is a failure
// added to the test): its exit code (-1 when it did not end by itself) and
// what it wrote.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
ProgramRun runProgram(const QString& program, const QStringList& arguments);

// Run an outside tool (ffmpeg, ffprobe) that must succeed: its standard
// output, or nothing when it failed (the failure is added to the test with
// what the tool wrote to its error output).
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments);

// Whole content of a file as bytes (empty when it cannot be read).
QByteArray readAll(const QString& path);

// Write bytes to a file, replacing it; returns false on failure.
bool writeAll(const QString& path, const QByteArray& bytes);

// The path is the file of a run's own that the encoder writes before the
// result takes `finalPath`: beside it, named after it, same extension.
bool isWorkFileOf(const QString& path, const QString& finalPath);

// The paths of such files lying beside `finalPath` now.
QStringList workFilesBeside(const QString& finalPath);

// A folder nobody may add files to or remove files from while this lives:
// its write permission taken away, or (for root, whom permissions do not
// stop) made immutable. `Made()` is false where neither can be done.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Made() const { return m_made; }

private:
    QString m_path;
    unsigned m_mode = 0700;
    bool m_immutable = false;
    bool m_made = false;
};

} // namespace testsupport
