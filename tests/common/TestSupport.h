#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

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

// Path of the helper program that plays a child process.
QString fakeChildPath();

// Whole content of a file as bytes (empty when it cannot be read).
QByteArray readAll(const QString& path);

// Write bytes to a file, replacing it; returns false on failure.
bool writeAll(const QString& path, const QByteArray& bytes);

} // namespace testsupport
