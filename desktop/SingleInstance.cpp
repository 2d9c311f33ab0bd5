#include "desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <unistd.h>

// The exchange: the second start sends one message, "ORV1", the length of
// the rest as four bytes (big-endian), and the files' paths in UTF-8, each
// ended by a NUL (which no path holds); nothing after the length asks the
// running program only to come forward. The running program answers with one
// byte once it has taken them.

namespace orv {

namespace {

constexpr char kMagic[] = "ORV1";
constexpr qsizetype kHeader = 8;
constexpr char kAck = 'k';
// A message that grows past this is no hand-over of ours.
constexpr qint64 kMaxMessage = 64 * 1024 * 1024;
// How long the running program waits for a started message to complete.
constexpr int kReadTimeoutMs = 5000;

QString runtimeDir() {
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(dir) && QFileInfo(dir).isDir())
        return dir;
    return QDir::tempPath();
}

} // namespace

QString SingleInstance::SocketPath(const QString& settingsPath) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(static_cast<qulonglong>(::getuid())));
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QFileInfo(settingsPath).absoluteFilePath().toUtf8());
    return runtimeDir() + QStringLiteral("/orvanto-") +
           QString::fromLatin1(hash.result().toHex().left(32));
}

SingleInstance::SingleInstance(const QString& settingsPath, QObject* parent)
    : QObject(parent), m_socketPath(SocketPath(settingsPath)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const QStringList& files, int timeoutMs) {
    // Two starts at once must not both take the name over: the lock makes
    // "ask, then listen" one step. A lock left by a program that died is
    // found stale (its process is gone) and taken.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(timeoutMs);

    switch (send(files, timeoutMs)) {
    case Sent::Taken:
        return Role::HandedOver;
    case Sent::NoAnswer:
        return Role::Alone;
    case Sent::NoneListening:
        break;
    }
    if (!locked)
        return Role::Alone;

    // Nobody answers at the name: a socket file left there is stale.
    QLocalServer::removeServer(m_socketPath);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        delete server;
        return Role::Alone;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return Role::Listening;
}

SingleInstance::Sent SingleInstance::send(const QStringList& files, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Sent::NoneListening;

    QByteArray payload;
    for (const QString& file : files)
        payload.append(file.toUtf8()).append('\0');
    if (payload.size() > kMaxMessage)
        return Sent::NoAnswer;
    QByteArray message(kMagic, 4);
    const quint32 length = quint32(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(char((length >> shift) & 0xff));
    message.append(payload);
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return Sent::NoAnswer;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Sent::NoAnswer;
    }
    char answer = 0;
    socket.getChar(&answer);
    return answer == kAck ? Sent::Taken : Sent::NoAnswer;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never completes its message is dropped.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    // Wait for the whole message; only then take it out of the socket.
    const qint64 available = socket->bytesAvailable();
    if (available < kHeader)
        return;
    const QByteArray header = socket->peek(kHeader);
    quint32 length = 0;
    for (int i = 4; i < kHeader; ++i)
        length = (length << 8) | quint8(header[i]);
    if (!header.startsWith(kMagic) || length > kMaxMessage) {
        socket->abort();
        return;
    }
    if (available < kHeader + qint64(length))
        return;
    socket->skip(kHeader);
    const QByteArray payload = socket->read(length);
    QStringList files;
    for (qsizetype begin = 0; begin < payload.size();) {
        qsizetype end = payload.indexOf('\0', begin);
        if (end < 0)
            end = payload.size();
        files << QString::fromUtf8(payload.sliced(begin, end - begin));
        begin = end + 1;
    }
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    if (m_onFiles)
        m_onFiles(files);
}

} // namespace orv
