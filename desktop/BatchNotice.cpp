#include "desktop/BatchNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace orv {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
const QString kFolderAction = QStringLiteral("open-folder");

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// Calls the method and hands its reply to `done` on this object's thread.
template <typename Done>
void callThen(QDBusConnection& bus, const QDBusMessage& call, QObject* context, Done done) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         done(*finished);
                     });
}
} // namespace

BatchNotice::BatchNotice(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

QString BatchNotice::Text(int succeeded, int failed) {
    QString text = QStringLiteral("%1 videó kész").arg(succeeded);
    if (failed > 0)
        text += QStringLiteral(", %1 hiba").arg(failed);
    return text;
}

void BatchNotice::listen() {
    if (m_listening)
        return;
    // The service's signals; a D-Bus connection names its slots by text.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    // Sent before an action's ActionInvoked by services that make a token
    // for it (version 1.2 of the notifications' protocol).
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                  SLOT(onActivationToken(uint, QString)));
    m_listening = true;
}

void BatchNotice::show(int succeeded, int failed, const QStringList& converted) {
    if (!m_bus.isConnected())
        return;
    listen();
    const quint64 generation = m_generation;
    if (converted.isEmpty()) {
        notify(succeeded, failed, converted, false, generation);
        return;
    }
    // The folder is offered when a file manager can show it: the desktop's
    // default one always can.
    if (m_openFolder) {
        notify(succeeded, failed, converted, true, generation);
        return;
    }
    whenFileManager([this, succeeded, failed, converted, generation](bool fileManager) {
        notify(succeeded, failed, converted, fileManager, generation);
    });
}

void BatchNotice::whenFileManager(std::function<void(bool)> answer) {
    QDBusMessage running =
        QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("NameHasOwner"));
    running << kFileManager;
    callThen(m_bus, running, this, [this, answer](const QDBusPendingCall& call) {
        const QDBusPendingReply<bool> hasOwner = call;
        if (!hasOwner.isError() && hasOwner.value()) {
            answer(true);
            return;
        }
        QDBusMessage startable = QDBusMessage::createMethodCall(
            kBus, kBusPath, kBus, QStringLiteral("ListActivatableNames"));
        callThen(m_bus, startable, this, [answer](const QDBusPendingCall& names) {
            const QDBusPendingReply<QStringList> list = names;
            answer(!list.isError() && list.value().contains(kFileManager));
        });
    });
}

void BatchNotice::notify(int succeeded, int failed, const QStringList& converted, bool offerFolder,
                         quint64 generation) {
    // Withdrawn before it could be sent: the window has come forward.
    if (!current(generation))
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvanto"));
    QStringList actions{kDefaultAction, QStringLiteral("Megjelenítés")};
    if (offerFolder)
        actions << kFolderAction << QStringLiteral("Mappa megnyitása");
    call << QStringLiteral("Orvanto")    // app_name
         << uint(0)                      // replaces_id
         << QStringLiteral("orvanto")    // app_icon
         << QStringLiteral("Orvanto")    // summary
         << Text(succeeded, failed)      // body
         << actions << hints << int(-1); // expire_timeout
    const QStringList folderFiles = offerFolder ? converted : QStringList();
    callThen(m_bus, call, this, [this, folderFiles, generation](const QDBusPendingCall& sent) {
        const QDBusPendingReply<uint> reply = sent;
        if (reply.isError())
            return;
        const uint id = reply.value();
        // Withdrawn while the answer was on its way: it goes at once.
        if (!current(generation)) {
            close(id);
            return;
        }
        m_shown.insert(id);
        if (!folderFiles.isEmpty())
            m_folders.insert(id, folderFiles);
    });
}

void BatchNotice::withdraw() {
    ++m_generation;
    for (const uint id : std::exchange(m_shown, {}))
        close(id);
    m_folders.clear();
    m_tokens.clear();
}

void BatchNotice::close(uint id) {
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    m_bus.asyncCall(call);
}

void BatchNotice::showItems(const QStringList& files, const QByteArray& startupId) {
    if (!m_bus.isConnected()) {
        openFolders(files);
        return;
    }
    whenFileManager([this, files, startupId](bool fileManager) {
        if (!fileManager) {
            openFolders(files);
            return;
        }
        QStringList uris;
        for (const QString& file : files)
            uris << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        QDBusMessage call = QDBusMessage::createMethodCall(
            kFileManager, kFileManagerPath, kFileManager, QStringLiteral("ShowItems"));
        call << uris << QString::fromUtf8(startupId);
        m_bus.asyncCall(call);
    });
}

void BatchNotice::openFolders(const QStringList& files) const {
    if (!m_openFolder)
        return;
    QStringList folders;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        m_openFolder(folder);
}

void BatchNotice::onActionInvoked(uint id, const QString& actionKey) {
    if (!m_shown.contains(id))
        return;
    if (actionKey == kDefaultAction) {
        if (m_onActivated)
            m_onActivated();
    } else if (actionKey == kFolderAction && m_folders.contains(id)) {
        const QStringList files = m_folders.value(id);
        QByteArray token = m_tokens.value(id);
        if (token.isEmpty() && m_startupId)
            token = m_startupId();
        // The notice has done its work, as after a click.
        withdraw();
        showItems(files, token);
    }
}

void BatchNotice::onActivationToken(uint id, const QString& token) {
    if (m_shown.contains(id))
        m_tokens.insert(id, token.toUtf8());
}

void BatchNotice::onClosed(uint id, uint) {
    m_shown.remove(id);
    m_folders.remove(id);
    m_tokens.remove(id);
}

} // namespace orv
