#pragma once
// The desktop notification at the end of a batch.
#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace orv {

// Shows "N videó kész, M hiba" through the desktop's notification service
// (org.freedesktop.Notifications). A click on the notification calls the
// activation handler (the window brings itself forward). The call does not
// wait: without a service, or without a session bus, nothing happens.
class BatchNotice : public QObject {
    Q_OBJECT
public:
    explicit BatchNotice(QDBusConnection bus = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);

    void setActivationHandler(std::function<void()> handler) { m_onActivated = std::move(handler); }

    // Sends the notification of a batch that ended with these counts.
    void show(int succeeded, int failed);

    // The notification's text: "3 videó kész", or "3 videó kész, 1 hiba".
    static QString Text(int succeeded, int failed);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
    QSet<uint> m_shown; // our notifications still on screen
    std::function<void()> m_onActivated;
};

} // namespace orv
