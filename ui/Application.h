#pragma once
// The application object: the program's title and the request to end; the
// error display for failures that escape a handler. The start makes the one
// of the program and hands it where things are made (the dialog service, the
// main window); a test or a benchmark makes its own.
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace orv {

namespace ui {
struct DialogService;
}

class Application {
public:
    // `title` captions the program's boxes.
    explicit Application(QString title) : m_title(std::move(title)) {}
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const QString& Title() const { return m_title; }

    // Ask the program to end: the main loop stops once control is back in it,
    // and the boxes open close (also before the main loop runs). The
    // request is that of the window that leaves (or of the application
    // object, before there is a window), and holds as long as that lives:
    // the program ends with its main window.
    void Terminate(const QObject* window);
    bool Terminated() const { return !m_leavingWindow.isNull(); }

private:
    QString m_title;
    QPointer<const QObject> m_leavingWindow;
};

// The error display: an error box of the dialog service, with a "." added
// after a message that does not already end in punctuation.
void ShowException(const ui::DialogService& dialogs, const QString& message);

// Run a handler; a failure that escapes it is shown with the error display and
// the program goes on.
void RunGuarded(const ui::DialogService& dialogs, const std::function<void()>& handler);

// A handler for a signal connection that runs guarded; the dialog service
// outlives the connection.
template <class F> auto Guarded(const ui::DialogService& dialogs, F f) {
    return [dialogs = &dialogs, f = std::move(f)](auto&&...) { RunGuarded(*dialogs, f); };
}

} // namespace orv
