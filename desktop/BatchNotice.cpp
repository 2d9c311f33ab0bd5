#include "desktop/BatchNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace orv {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
} // namespace

BatchNotice::BatchNotice(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

QString BatchNotice::Text(int succeeded, int failed) {
    QString text = QStringLiteral("%1 videó kész").arg(succeeded);
    if (failed > 0)
        text += QStringLiteral(", %1 hiba").arg(failed);
    return text;
}

void BatchNotice::show(int succeeded, int failed) {
    if (!m_bus.isConnected())
        return;
    if (!m_listening) {
        // The service's signals; a D-Bus connection names its slots by text.
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onClosed(uint, uint)));
        m_listening = true;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvanto"));
    call << QStringLiteral("Orvanto")                                   // app_name
         << uint(0)                                                     // replaces_id
         << QStringLiteral("orvanto")                                   // app_icon
         << QStringLiteral("Orvanto")                                   // summary
         << Text(succeeded, failed)                                     // body
         << QStringList{kDefaultAction, QStringLiteral("Megjelenítés")} // actions
         << hints << int(-1);                                           // expire_timeout
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isError())
                    m_shown.insert(reply.value());
                finished->deleteLater();
            });
}

void BatchNotice::onActionInvoked(uint id, const QString& actionKey) {
    if (!m_shown.contains(id) || actionKey != kDefaultAction)
        return;
    if (m_onActivated)
        m_onActivated();
}

void BatchNotice::onClosed(uint id, uint) {
    m_shown.remove(id);
}

} // namespace orv
