/*
 * Sends the notification for a finished batch over D-Bus and acts on the signals that come back
 * for it. show() subscribes first, finds out whether the folder can be offered, and leaves the
 * sending to notify(). The id in the reply is the key under which later signals find the
 * notification's files and activation token. Since replies come through the event loop, each
 * pending step carries the generation it began in; withdraw() raises that counter, and an
 * overtaken step then sends nothing or closes what it sent.
 */
#include "desktop/BatchNotice.h"

#include "desktop/BusCalls.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace orv {

namespace {
const QString kDefaultAction = QStringLiteral("default");
const QString kFolderAction = QStringLiteral("open-folder");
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
    m_bus.connect(bus::kNotifications.service, bus::kNotifications.path,
                  bus::kNotifications.interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(bus::kNotifications.service, bus::kNotifications.path,
                  bus::kNotifications.interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
    // Sent before an action's ActionInvoked by services that make a token
    // for it (version 1.2 of the notifications' protocol).
    m_bus.connect(bus::kNotifications.service, bus::kNotifications.path,
                  bus::kNotifications.interface, QStringLiteral("ActivationToken"), this,
                  SLOT(onActivationToken(uint, QString)));
    m_listening = true;
}

void BatchNotice::show(int succeeded, int failed, const QStringList& converted) {
    if (!m_bus.isConnected())
        return;
    // Subscribed before Notify goes out, so that a click or a close soon after it is not missed.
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

// Asks the bus up to two questions: whether the name has an owner and, if it has none or that call
// fails, whether the bus can start it. A failure of the second counts as no. The answer comes in a
// later callback, so callers capture by value what they need then.
void BatchNotice::whenFileManager(std::function<void(bool)> answer) {
    QDBusMessage running = bus::kBusDaemon.Call(QStringLiteral("NameHasOwner"));
    running << bus::kFileManager.service;
    bus::CallThen(m_bus, running, this, [this, answer](const QDBusPendingCall& call) {
        const QDBusPendingReply<bool> hasOwner = call;
        if (!hasOwner.isError() && hasOwner.value()) {
            answer(true);
            return;
        }
        QDBusMessage startable = bus::kBusDaemon.Call(QStringLiteral("ListActivatableNames"));
        bus::CallThen(m_bus, startable, this, [answer](const QDBusPendingCall& names) {
            const QDBusPendingReply<QStringList> list = names;
            answer(!list.isError() && list.value().contains(bus::kFileManager.service));
        });
    });
}

void BatchNotice::notify(int succeeded, int failed, const QStringList& converted, bool offerFolder,
                         quint64 generation) {
    // Withdrawn before it could be sent: the window has come forward.
    if (!current(generation))
        return;
    QDBusMessage call = bus::kNotifications.Call(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvanto"));
    // Keys and labels alternate; the key is what ActionInvoked brings back. The protocol reserves
    // "default" for a click on the notification itself.
    QStringList actions{kDefaultAction, QStringLiteral("Megjelenítés")};
    if (offerFolder)
        actions << kFolderAction << QStringLiteral("Mappa megnyitása");
    // The argument types make up the call's D-Bus signature, hence the explicit uint and int. An
    // id of 0 asks for a new notification instead of replacing one, and -1 leaves the display time
    // to the service.
    call << QStringLiteral("Orvanto")    // app_name
         << uint(0)                      // replaces_id
         << QStringLiteral("orvanto")    // app_icon
         << QStringLiteral("Orvanto")    // summary
         << Text(succeeded, failed)      // body
         << actions << hints << int(-1); // expire_timeout
    const QStringList folderFiles = offerFolder ? converted : QStringList();
    bus::CallThen(m_bus, call, this, [this, folderFiles, generation](const QDBusPendingCall& sent) {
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
    // Raised first, so a Notify still unanswered finds itself outdated: sent in generation 0 and
    // answered with id 7 after this, it fails current(0) and 7 is closed without entering m_shown.
    ++m_generation;
    for (const uint id : std::exchange(m_shown, {}))
        close(id);
    m_folders.clear();
    m_tokens.clear();
}

void BatchNotice::close(uint id) {
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = bus::kNotifications.Call(QStringLiteral("CloseNotification"));
    call << id;
    m_bus.asyncCall(call);
}

void BatchNotice::showItems(const QStringList& files, const QByteArray& startupId) {
    if (!m_bus.isConnected()) {
        openFolders(files);
        return;
    }
    // Asked anew here, because show() offers the folder without asking when a folder opener is
    // set.
    whenFileManager([this, files, startupId](bool fileManager) {
        if (!fileManager) {
            openFolders(files);
            return;
        }
        QStringList uris;
        for (const QString& file : files)
            uris << QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        QDBusMessage call = bus::kFileManager.Call(QStringLiteral("ShowItems"));
        call << uris << QString::fromUtf8(startupId);
        m_bus.asyncCall(call);
    });
}

void BatchNotice::openFolders(const QStringList& files) const {
    if (!m_openFolder)
        return;
    QStringList folders;
    // Keeps the order of first appearance: /v/a.mkv, /v/b.mkv and /w/c.mkv open /v and then /w.
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        m_openFolder(folder);
}

void BatchNotice::onActionInvoked(uint id, const QString& actionKey) {
    // The service's signals can also concern other programs' notifications; ids not in m_shown are
    // dropped.
    if (!m_shown.contains(id))
        return;
    if (actionKey == kDefaultAction) {
        if (m_onActivated)
            m_onActivated();
    } else if (actionKey == kFolderAction && m_folders.contains(id)) {
        // Files and token are copied out before withdraw(), which empties the maps they come from.
        // The service's own token goes first, the window's startup id only fills in for it.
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

// Forgets the id whatever the reason for closing. After withdraw() the id is already gone and the
// removals do nothing.
void BatchNotice::onClosed(uint id, uint) {
    m_shown.remove(id);
    m_folders.remove(id);
    m_tokens.remove(id);
}

} // namespace orv
