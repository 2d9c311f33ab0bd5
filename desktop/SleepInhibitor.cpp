#include "desktop/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <array>

namespace orv {

namespace {
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
// The screen savers answer at one of these paths, some only at the second.
const std::array<QString, 2> kScreenSaverPaths = {QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                  QStringLiteral("/ScreenSaver")};
} // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection system, QDBusConnection session, QObject* parent)
    : QObject(parent), m_system(std::move(system)), m_session(std::move(session)) {}

SleepInhibitor::~SleepInhibitor() {
    Release();
}

// Calls the method and hands its reply to `done` on this object's thread.
template <typename Done>
void SleepInhibitor::call(QDBusConnection& bus, const QDBusMessage& message, Done done) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done](QDBusPendingCallWatcher* finished) {
                // The reply goes with the watcher, and with it the copy of a
                // descriptor it carries.
                finished->deleteLater();
                done(*finished);
            });
}

void SleepInhibitor::Take() {
    if (m_wanted)
        return;
    m_wanted = true;
    ++m_generation;
    askLogind();
}

void SleepInhibitor::Release() {
    if (!m_wanted)
        return;
    m_wanted = false;
    m_waiting = false;
    ++m_generation;
    // Closing our copy of the descriptor ends logind's lock.
    m_fd = QDBusUnixFileDescriptor();
    if (m_haveCookie)
        unInhibit(m_cookiePath, m_cookie);
    m_haveCookie = false;
    m_cookie = 0;
    m_cookiePath.clear();
}

void SleepInhibitor::askLogind() {
    if (!m_system.isConnected()) {
        askScreenSaver(0);
        return;
    }
    m_waiting = true;
    QDBusMessage message = QDBusMessage::createMethodCall(kLogind, kLogindPath, kLogindManager,
                                                          QStringLiteral("Inhibit"));
    message << QStringLiteral("sleep:idle") << kWho << kWhy << QStringLiteral("block");
    const quint64 generation = m_generation;
    call(m_system, message, [this, generation](const QDBusPendingCall& answer) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = answer;
        // Released meanwhile: the descriptor closes with the reply.
        if (!current(generation))
            return;
        if (reply.isError() || !reply.value().isValid()) {
            askScreenSaver(0);
            return;
        }
        m_waiting = false;
        m_fd = reply.value();
    });
}

void SleepInhibitor::askScreenSaver(int pathIndex) {
    if (!m_session.isConnected() || pathIndex >= int(kScreenSaverPaths.size())) {
        m_waiting = false;
        return;
    }
    m_waiting = true;
    const QString path = kScreenSaverPaths[std::size_t(pathIndex)];
    QDBusMessage message =
        QDBusMessage::createMethodCall(kScreenSaver, path, kScreenSaver, QStringLiteral("Inhibit"));
    message << kWho << kWhy;
    const quint64 generation = m_generation;
    call(m_session, message, [this, generation, path, pathIndex](const QDBusPendingCall& answer) {
        const QDBusPendingReply<uint> reply = answer;
        if (reply.isError()) {
            // Nobody at the name: no other path will answer either.
            if (!current(generation))
                return;
            if (reply.error().type() == QDBusError::ServiceUnknown)
                m_waiting = false;
            else
                askScreenSaver(pathIndex + 1);
            return;
        }
        // Released meanwhile: the lock that came late goes back at once.
        if (!current(generation)) {
            unInhibit(path, reply.value());
            return;
        }
        m_waiting = false;
        m_haveCookie = true;
        m_cookie = reply.value();
        m_cookiePath = path;
    });
}

void SleepInhibitor::unInhibit(const QString& path, uint cookie) {
    if (!m_session.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(kScreenSaver, path, kScreenSaver,
                                                          QStringLiteral("UnInhibit"));
    message << cookie;
    m_session.asyncCall(message);
}

} // namespace orv
