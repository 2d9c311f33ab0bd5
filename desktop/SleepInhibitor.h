#pragma once
// Keeps the computer awake while a batch runs.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <functional>

class QDBusPendingCall;

namespace orv {

// Asks logind on the system bus not to let the computer sleep
// (org.freedesktop.login1.Manager.Inhibit, "sleep:idle", mode "block"); the
// answer is a file descriptor, and the lock lasts while it stays open. Where
// logind does not answer (no system bus, no service, a refusal), the session's
// screen saver is asked instead (org.freedesktop.ScreenSaver.Inhibit), whose
// lock is a cookie handed back by UnInhibit. Nothing waits on the caller's
// thread: the buses are reached from a thread of their own, the calls are
// asynchronous, and a service that has not answered within kAnswerMs counts
// as none. Without either service nothing is held, and an answer that comes
// after Release() (or too late) is let go of as soon as it arrives.
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    using BusSource = std::function<QDBusConnection()>;

    // Connections made already.
    SleepInhibitor(QDBusConnection system, QDBusConnection session, QObject* parent = nullptr);
    // Connections made at the first Take(), on a thread of their own; the
    // lock is asked for once both are there.
    explicit SleepInhibitor(
        BusSource system = SystemBus,
        BusSource session = [] { return QDBusConnection::sessionBus(); },
        QObject* parent = nullptr);
    // Releases what is held. A screen saver's answer still on its way then
    // finds nobody; the screen saver drops that lock when our connection to
    // the bus goes, at the program's end. Waits for the buses' thread, which
    // ends within kConnectMs.
    ~SleepInhibitor() override;

    // The system bus, where it answers within kConnectMs; otherwise a
    // connection that is not connected. A bus that accepts and never
    // answers would hold the toolkit's every bus for good in its handshake:
    // it is never handed to the toolkit. Waits: call it off the window's
    // thread.
    static QDBusConnection SystemBus();
    // The handshake of a bus (a D-Bus address) is answered within `ms`.
    static bool Answers(const QByteArray& address, int ms);

    static constexpr int kConnectMs = 2000;
    static constexpr int kAnswerMs = 3000;

    // Ask for the lock; nothing when it is held or asked for already.
    void Take();
    // Give the lock back, or, while the answer is on its way, give it back
    // when it comes.
    void Release();

    // A lock is in force now.
    bool Held() const { return m_fd.isValid() || m_haveCookie; }
    // An answer to Take() is still awaited.
    bool Waiting() const { return m_waiting; }

    static inline const QString kWho = QStringLiteral("Orvanto");
    static inline const QString kWhy = QStringLiteral("videók konvertálása");

private:
    struct Buses {
        QDBusConnection system{QString()};
        QDBusConnection session{QString()};
    };
    void reachBuses();
    void askLogind();
    void askScreenSaver(int pathIndex);
    void unInhibit(const QString& path, uint cookie);
    // The Take() an answer belongs to is the one in force: no Release() or
    // later Take() came since.
    bool current(quint64 generation) const { return m_wanted && generation == m_generation; }

    BusSource m_systemSource; // empty once the connections are there
    BusSource m_sessionSource;
    QFutureWatcher<Buses> m_reaching;
    bool m_reachAsked = false;
    QDBusConnection m_system{QString()};
    QDBusConnection m_session{QString()};
    bool m_wanted = false;
    bool m_waiting = false;
    quint64 m_generation = 0;     // Take() and Release() calls so far
    QDBusUnixFileDescriptor m_fd; // logind's lock
    bool m_haveCookie = false;    // the screen saver's lock:
    uint m_cookie = 0;            // its cookie
    QString m_cookiePath;         // where the screen saver answered
};

} // namespace orv
