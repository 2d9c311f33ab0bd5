#pragma once
// One running program per settings file: a second start hands its files over.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace orv {

// The running program listens on a local socket whose name comes from the
// settings file's path and the user. A second start with the same settings
// file sends its files (or, with none, only asks the first to come forward)
// and ends; programs with different settings files never meet. Every wait is
// bounded: a peer that does not answer is not waited for longer than given.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        HandedOver, // a running program took the files: this start should end
        Listening,  // this is the running program now
        Alone,      // a program holds the name but does not answer: run without
    };

    explicit SingleInstance(const QString& settingsPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Called in the running program for every later start, with its files
    // (absolute paths, in order; empty: just come forward).
    void setFilesHandler(std::function<void(const QStringList&)> handler) {
        m_onFiles = std::move(handler);
    }

    // Hands the files to a running program or becomes the running program.
    // A socket left by a program that died is taken over.
    Role start(const QStringList& files, int timeoutMs = 3000);

    // The socket's full path for a settings file, for this user.
    static QString SocketPath(const QString& settingsPath);

private:
    enum class Sent { Taken, NoneListening, NoAnswer };
    Sent send(const QStringList& files, int timeoutMs);
    void onNewConnection();
    void readFrom(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    std::function<void(const QStringList&)> m_onFiles;
};

} // namespace orv
