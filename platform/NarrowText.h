#pragma once
// Narrow text: the 8-bit form in which texts pass into fixed buffers (command
// lines, settings values, the version text). On this system it is UTF-8, so
// every character survives; the byte bounds of the buffers still hold and a
// text is never cut inside a character.
#include <QByteArray>
#include <QString>
#include <cstddef>

namespace orv {

// The narrow form of a text, at most maxBytes bytes long, cut only at a
// character boundary. fits (when given) tells whether the whole text fit.
QByteArray Narrow(const QString& text, std::size_t maxBytes, bool* fits = nullptr);

// Copy the narrow form of a text into a zero-filled buffer of `size` bytes,
// leaving room for the terminating zero. Returns false when the text had to
// be cut.
bool NarrowInto(char* buffer, std::size_t size, const QString& text);

// Text from narrow bytes up to the first zero byte (or `length` bytes).
QString Widen(const char* bytes, std::size_t length);
QString Widen(const QByteArray& bytes);

} // namespace orv
