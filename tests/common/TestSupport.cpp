/*
 * Gives the tests polling, process, file and folder helpers that build on one another:
 * processEnded() judges the letter processState() takes from /proc through readAll(),
 * workFilesBeside() filters a folder with isWorkFileOf(), and runTool() adds a success check to
 * runProgram(). Failures of outside programs are added to the running test, while the file helpers
 * only return an empty or false result.
 */
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

void when(QObject* owner, std::function<bool()> condition, std::function<void()> action) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, condition, action] {
        if (!condition())
            return;
        // Stopped before the action runs: an action that handles events itself would otherwise let
        // the timer fire again and run it twice.
        timer->stop();
        action();
    });
    timer->start();
}

QString fakeChildPath() {
    return QStringLiteral(ORVANTO_FAKECHILD_PATH);
}

char processState(pid_t pid) {
    // "pid (name) S ...": the name may hold blanks and parentheses, so the
    // state is found after the last closing one.
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // In "7 (a) b) S 1" the last closing parenthesis is at 7, so the state is at 9, past one
    // blank. A stat file that cannot be read gives no bytes, close is -1 and the answer is 0.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat[close + 2];
}

bool processEnded(pid_t pid) {
    const char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

bool isWorkFileOf(const QString& path, const QString& finalPath) {
    const qsizetype slash = finalPath.lastIndexOf(QLatin1Char('/'));
    const QString name = finalPath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "/v/a.b.mp4" the pattern takes "/v/.a.b.orvanto-x7k2p9.mp4": a leading dot, the name up
    // to its last dot, the marker with six characters, then the extension. Escaping keeps dots and
    // brackets of the path literal, and the anchors refuse a longer path.
    const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(finalPath.left(slash + 1) + QLatin1Char('.') + name.left(dot)) +
        QStringLiteral("\\.orvanto-[a-z0-9]{6}") + QRegularExpression::escape(name.mid(dot))));
    return shape.match(path).hasMatch();
}

namespace {

// Sets or clears the folder's immutable flag; false when it cannot.
bool setImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& path) : m_path(path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return;
    m_mode = st.st_mode & 07777;
    // Mode 0755 becomes 0555. access() is asked as well because root may write whatever the mode
    // says; in that case the mode is put back and the immutable flag is tried instead.
    if (::chmod(name.constData(), m_mode & ~mode_t(0222)) == 0 &&
        ::access(name.constData(), W_OK) != 0) {
        m_made = true;
        return;
    }
    ::chmod(name.constData(), m_mode);
    m_immutable = m_made = setImmutable(path, true);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (m_immutable)
        setImmutable(m_path, false);
    else if (m_made)
        ::chmod(QFile::encodeName(m_path).constData(), m_mode);
}

QStringList workFilesBeside(const QString& finalPath) {
    const QDir folder = QFileInfo(finalPath).dir();
    QStringList found;
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
        if (isWorkFileOf(folder.filePath(name), finalPath))
            found << folder.filePath(name);
    return found;
}

ProgramRun runProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    ProgramRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits until the killed child is reaped before p is destroyed. run still holds exit code
        // -1, which runTool() counts as a failure as well.
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end within a minute";
        return run;
    }
    // A crashed program has no exit code of its own, so -1 stays.
    if (p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments) {
    const ProgramRun run = runProgram(program, arguments);
    if (run.exitCode != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << run.err.toStdString();
        return std::nullopt;
    }
    return run.out;
}

} // namespace testsupport
