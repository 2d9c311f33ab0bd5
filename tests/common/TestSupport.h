#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Path of the helper program that plays a child process.
QString fakeChildPath();

// Whole content of a file as bytes (empty when it cannot be read).
QByteArray readAll(const QString& path);

// Write bytes to a file, replacing it; returns false on failure.
bool writeAll(const QString& path, const QByteArray& bytes);

} // namespace testsupport
