#pragma once
// Stand-ins for the services that keep the system awake: logind's Inhibit
// (the lock is the write end of a pipe, released when every copy of it is
// closed) and the session's screen saver (a cookie handed back by
// UnInhibit). Each answers at once, refuses, or holds its answers back until
// answerHeld(). Register one as a virtual object on a private bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {

inline const QString kLogind = "org.freedesktop.login1";
inline const QString kLogindPath = "/org/freedesktop/login1";
inline const QString kScreenSaver = "org.freedesktop.ScreenSaver";
inline const QString kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// A method call the stand-in holds back until the test lets it be answered.
struct HeldCall {
    QDBusMessage message;
    QDBusConnection connection;
};

class StandIn : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append(message);
        if (message.member() != QLatin1String("Inhibit"))
            connection.send(message.createReply());
        else if (refuse)
            connection.send(
                message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused")));
        else if (holdAnswers)
            held.push_back({message, connection});
        else
            answer(message, connection);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    void answerHeld() {
        for (const HeldCall& call : std::exchange(held, {}))
            answer(call.message, call.connection);
    }
    QList<QDBusMessage> callsOf(const QString& member) const {
        QList<QDBusMessage> found;
        for (const QDBusMessage& call : calls)
            if (call.member() == member)
                found << call;
        return found;
    }

    QList<QDBusMessage> calls;
    std::vector<HeldCall> held;
    bool holdAnswers = false;
    bool refuse = false;

protected:
    virtual void answer(const QDBusMessage& message, const QDBusConnection& connection) = 0;
};

// logind's Inhibit: the lock is the write end of a pipe, and it is released
// when every copy of it is closed, which the read end kept here shows as the
// end of its data.
class FakeLogind : public StandIn {
public:
    ~FakeLogind() override {
        for (int fd : readEnds)
            ::close(fd);
    }
    // The lock of the nth answer has been released.
    bool released(qsizetype n) const {
        pollfd p{readEnds.value(n, -1), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
    }
    QList<int> readEnds;

protected:
    void answer(const QDBusMessage& message, const QDBusConnection& connection) override {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("pipe")));
            return;
        }
        readEnds << fds[0];
        const QDBusUnixFileDescriptor lock(fds[1]); // a copy of its own
        ::close(fds[1]);
        connection.send(message.createReply(QVariant::fromValue(lock)));
    }
};

// The screen saver's Inhibit: a cookie, handed back by UnInhibit.
class FakeScreenSaver : public StandIn {
public:
    uint nextCookie = 7;

protected:
    void answer(const QDBusMessage& message, const QDBusConnection& connection) override {
        connection.send(message.createReply(QVariant::fromValue(nextCookie++)));
    }
};

} // namespace testsupport
