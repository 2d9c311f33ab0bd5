#pragma once
// The message a later start sends the running program: a magic of four
// bytes, the length of the rest as four bytes (big-endian), and the rest.
// "ORV1": the rest is the files' paths in UTF-8, each ended by a NUL (which
// no path holds); nothing after the length asks the running program only to
// come forward. "ORV2" (a start that was given an activation token by its
// launcher): the token and a NUL first, then the files as in "ORV1". A start
// without a token sends "ORV1", which every running program reads.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace orv::handover {

// Longer file lists are not handed over: that start runs on its own.
constexpr quint32 kMaxPayload = 4 * 1024 * 1024;
constexpr qsizetype kHeaderBytes = 8;

// The whole message for these files and the launch's activation token (empty:
// none; a NUL in it ends it); nothing when it would be too long.
std::optional<QByteArray> Encode(const QStringList& files, const QByteArray& token = {});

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
    // The activation token of a whole message; empty when it has none.
    QByteArray Token() const;

private:
    quint32 length() const;
    bool withToken() const;
    // Where the files begin in the message.
    qsizetype filesBegin() const;

    QByteArray m_message;
    State m_state = State::More;
};

} // namespace orv::handover
