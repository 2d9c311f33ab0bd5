#pragma once
// The desktop notification at the end of a batch.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusPendingCallWatcher;

namespace orv {

// Shows "N videó kész, M hiba" through the desktop's notification service
// (org.freedesktop.Notifications). A click on the notification calls the
// activation handler (the window brings itself forward). When the batch
// converted files and a file manager offers org.freedesktop.FileManager1 on
// the bus, the notification also offers "Mappa megnyitása", which has the
// file manager show those files in their folders. No call waits: without a
// service, or without a session bus, nothing happens.
class BatchNotice : public QObject {
    Q_OBJECT
public:
    explicit BatchNotice(QDBusConnection bus = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);

    void setActivationHandler(std::function<void()> handler) { m_onActivated = std::move(handler); }

    // Sends the notification of a batch that ended with these counts; the
    // files are the batch's converted outputs (absolute paths).
    void show(int succeeded, int failed, const QStringList& converted = {});

    // Takes our notifications off the screen (CloseNotification), those
    // still on their way included: one whose answer comes later is closed
    // as soon as its id is known, and one not yet sent is not sent.
    void withdraw();

    // Has the file manager show these files in their folders
    // (org.freedesktop.FileManager1.ShowItems); nothing when there is none.
    void showItems(const QStringList& files);

    // The notification's text: "3 videó kész", or "3 videó kész, 1 hiba".
    static QString Text(int succeeded, int failed);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    void listen();
    void notify(int succeeded, int failed, const QStringList& converted, bool offerFolder,
                quint64 generation);
    void close(uint id);
    // The generation still the one a pending step began in: no withdraw came
    // meanwhile.
    bool current(quint64 generation) const { return generation == m_generation; }

    QDBusConnection m_bus;
    bool m_listening = false;
    QSet<uint> m_shown;                 // our notifications still on screen
    QHash<uint, QStringList> m_folders; // files of those that offer the folder
    quint64 m_generation = 0;           // withdraws so far
    std::function<void()> m_onActivated;
};

} // namespace orv
