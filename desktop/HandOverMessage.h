#pragma once
// The message a later start sends the running program: "ORV1", the length of
// the rest as four bytes (big-endian), and the files' paths in UTF-8, each
// ended by a NUL (which no path holds); nothing after the length asks the
// running program only to come forward.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace orv::handover {

// Longer file lists are not handed over: that start runs on its own.
constexpr quint32 kMaxPayload = 4 * 1024 * 1024;
constexpr qsizetype kHeaderBytes = 8;

// The whole message for these files; nothing when it would be too long.
std::optional<QByteArray> Encode(const QStringList& files);

// Takes a message as its bytes arrive, never reading past its end.
class Reader {
public:
    enum class State { More, Bad, Whole };

    // How many bytes may be fed next: what the message still lacks (0 once
    // it is whole or bad).
    qsizetype Wanted() const;

    // Takes at most Wanted() bytes (any more are ignored) and tells where the
    // message stands: a wrong start or a length over the bound is bad.
    State Feed(QByteArrayView bytes);

    State Current() const { return m_state; }

    // The files of a whole message, in order.
    QStringList Files() const;

private:
    quint32 length() const;

    QByteArray m_message;
    State m_state = State::More;
};

} // namespace orv::handover
