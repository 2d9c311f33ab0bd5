#pragma once
// The application object: the program's title, the request to end, and the
// error display for failures that escape a handler.
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace orv {

class Application {
public:
    static Application& instance();

    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

    // Ask the program to end: the main loop stops once control is back in it,
    // and the boxes open close (also before the main loop runs). The
    // request is that of the window that leaves (or of the application
    // object, before there is a window), and holds as long as that lives:
    // the program ends with its main window.
    void Terminate(const QObject* window);
    bool Terminated() const { return !m_leavingWindow.isNull(); }

    // The error display: an error box captioned with the title, with a "."
    // added after a message that does not already end in punctuation.
    void ShowException(const QString& message);

private:
    QString m_title;
    QPointer<const QObject> m_leavingWindow;
};

// Run a handler; a failure that escapes it is shown with the error display and
// the program goes on.
void RunGuarded(const std::function<void()>& handler);

// A handler for a signal connection that runs guarded.
template <class F> auto Guarded(F f) {
    return [f = std::move(f)](auto&&...) { RunGuarded(f); };
}

} // namespace orv
