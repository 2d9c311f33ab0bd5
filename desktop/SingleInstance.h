#pragma once
// One running program per settings file: a later start hands its files over.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orv {

// The running program listens on a local socket in a folder only this user
// owns and may use; the socket's name comes from the settings file's path. A
// later start with the same settings file sends its files (or, with none,
// only asks the running program to come forward) and ends; programs with
// different settings files never meet. The running program answers from a
// thread of its own, from the moment it listens, however busy its main
// thread is; the files reach the files handler on the thread this object
// belongs to, in the order they came.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        HandedOver, // a running program took the files: this start should end
        Listening,  // this is the running program now
        Alone,      // no hand-over is safe or possible: run without one
        Stopped,    // asked to end by a signal while waiting: this start should end
    };

    explicit SingleInstance(const QString& settingsPath, QObject* parent = nullptr);
    // Stops serving, as StopServing().
    ~SingleInstance() override;

    // Called in the running program for every later start, with its files
    // (absolute paths, in order; empty: just come forward).
    void setFilesHandler(std::function<void(const QStringList&)> handler) {
        m_onFiles = std::move(handler);
    }
    // The same with the later start's activation token (empty: none); when
    // set, it is called in place of the files handler.
    void setHandOverHandler(
        std::function<void(const QStringList& files, const QByteArray& token)> handler) {
        m_onHandOver = std::move(handler);
    }
    // The token that start() sends along with the files: the one its
    // launcher gave this start, so that the running program may come
    // forward where the desktop keeps windows from taking the focus.
    void setActivationToken(const QByteArray& token) { m_token = token; }

    // Hands the files to a running program or becomes the running program.
    // A live running program is waited for as long as its process lives; a
    // socket left by a program that died is taken over. `timeoutMs` bounds
    // the wait for the lock that two starts at once take to decide which of
    // them listens: a start that does not get it in time and finds nobody
    // listening runs alone. Alone too: the private folder cannot be had
    // (another user's, a link, open to others), the name is held by another
    // user's program, or the files are too many for one message. When this
    // start becomes the running program, `beforeAnswering` (when given) runs
    // once the name is taken and before the thread that answers starts: the
    // program still has no thread of this object's then. Later starts that
    // come meanwhile wait for their answer.
    Role start(const QStringList& files, int timeoutMs = 3000,
               const std::function<void()>& beforeAnswering = {});

    // The running program stops answering: the thread ends, the socket is
    // closed and its name removed, unless another program listens there by
    // now. Does nothing when not serving, or a second time; call it on the
    // thread this object belongs to (when leaving on a signal: after the
    // handler returned, not from inside it).
    void StopServing();

    // The socket's full path for a settings file, for this user (the folder
    // it lies in is made only by start()).
    static QString SocketPath(const QString& settingsPath);

private:
    class Server;
    void deliver(const QStringList& files, const QByteArray& token);

    QString m_settingsPath;
    QByteArray m_token;
    std::unique_ptr<Server> m_server;
    std::function<void(const QStringList&)> m_onFiles;
    std::function<void(const QStringList&, const QByteArray&)> m_onHandOver;
};

} // namespace orv
