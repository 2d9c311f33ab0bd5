#pragma once
// The running program of a settings file, and the files that come from
// outside it.
#include "desktop/SingleInstance.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace orv {

class TFrmkonverter_f;

// The first start with a settings file runs; a later start with the same
// file hands its files to it and ends. The running program's window imports
// the files of its own command line once it is shown, and those of every
// later start as they come, each list as one choice in the import dialog;
// a later start also brings the window forward, with files or without, with
// the activation token its launcher gave it.
class ProgramInstance {
public:
    explicit ProgramInstance(const QString& settingsPath);

    // Hands the files to the program already running (true: this start has
    // done its part and ends), or becomes the running program, which from
    // then on takes later starts' files, however busy it is. A running
    // program is waited for as long as it lives, unless this start is asked
    // to end by a signal meanwhile (true then too); when no hand-over is safe
    // (another user's name, no private folder), this start runs on its own.
    // `beforeServing` runs once when this start will show a window (it
    // becomes the running program, or runs on its own), before this object
    // starts any thread; never on a start that hands over. Needs no
    // application object.
    bool HandOver(const QStringList& files, const std::function<void()>& beforeServing = {});

    // The window takes the command line's files (none: nothing happens) once
    // the event loop runs, then the files of later starts, those that came
    // before it was there included.
    void Serve(TFrmkonverter_f& window, const QStringList& commandLineFiles);

    // Later starts are no longer answered and the socket's name goes; the
    // program is leaving. Safe to call more than once.
    void StopServing() { m_instance.StopServing(); }

private:
    void deliver(const QStringList& files, const QByteArray& token);

    SingleInstance m_instance;
    QPointer<TFrmkonverter_f> m_window;
    bool m_serving = false;
    // Handed over before the window served: the files and the token.
    QList<std::pair<QStringList, QByteArray>> m_early;
};

} // namespace orv
