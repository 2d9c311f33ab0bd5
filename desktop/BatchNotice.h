#pragma once
// The desktop notification at the end of a batch.
#include <QByteArray>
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
// converted files, the notification also offers "Mappa megnyitása", which
// shows those files in their folders and withdraws the notice: through a
// file manager that offers org.freedesktop.FileManager1 on the bus (running,
// or started by the bus), else through the folder opener (the desktop's
// default file manager on each folder). Without either, the folder is not
// offered. No call waits: without a service, or without a session bus,
// nothing is shown.
class BatchNotice : public QObject {
    Q_OBJECT
public:
    explicit BatchNotice(QDBusConnection bus = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);

    void setActivationHandler(std::function<void()> handler) { m_onActivated = std::move(handler); }
    // Opens a folder in the desktop's default file manager: the way to show
    // files where no FileManager1 can be had.
    void setFolderOpener(std::function<void(const QString& folder)> opener) {
        m_openFolder = std::move(opener);
    }
    // The startup id of the user's action in the window, handed to the file
    // manager when the notification service gave none for its action.
    void setStartupIdSource(std::function<QByteArray()> source) { m_startupId = std::move(source); }

    // Sends the notification of a batch that ended with these counts; the
    // files are the batch's converted outputs (absolute paths).
    void show(int succeeded, int failed, const QStringList& converted = {});

    // Takes our notifications off the screen (CloseNotification), those
    // still on their way included: one whose answer comes later is closed
    // as soon as its id is known, and one not yet sent is not sent.
    void withdraw();

    // Has the file manager show these files in their folders
    // (org.freedesktop.FileManager1.ShowItems, with this startup id, which
    // lets the file manager's window take the focus); where no FileManager1
    // is owned or can be started, or there is no bus, the folder opener
    // opens each of their folders once.
    void showItems(const QStringList& files, const QByteArray& startupId = {});

    // The notification's text: "3 videó kész", or "3 videó kész, 1 hiba".
    static QString Text(int succeeded, int failed);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);
    void onActivationToken(uint id, const QString& token);

private:
    void listen();
    void notify(int succeeded, int failed, const QStringList& converted, bool offerFolder,
                quint64 generation);
    void close(uint id);
    // Hands `answer` whether a file manager answers at its name, running now
    // or started by the bus on the first call.
    void whenFileManager(std::function<void(bool)> answer);
    void openFolders(const QStringList& files) const;
    // The generation still the one a pending step began in: no withdraw came
    // meanwhile.
    bool current(quint64 generation) const { return generation == m_generation; }

    QDBusConnection m_bus;
    bool m_listening = false;
    QSet<uint> m_shown;                 // our notifications still on screen
    QHash<uint, QStringList> m_folders; // files of those that offer the folder
    QHash<uint, QByteArray> m_tokens;   // the activation tokens of their actions
    quint64 m_generation = 0;           // withdraws so far
    std::function<void()> m_onActivated;
    std::function<void(const QString&)> m_openFolder;
    std::function<QByteArray()> m_startupId;
};

} // namespace orv
