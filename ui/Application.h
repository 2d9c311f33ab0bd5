#pragma once
// The application object: the program's title, where its executable lives,
// the request to end, and the error display for failures that escape a
// handler.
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

    // Full path of the executable.
    QString ExeName() const;

    // Ask the program to end: the main loop stops once control is back in it.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // The error display: an error box captioned with the title, with a "."
    // added after a message that does not already end in punctuation.
    void ShowException(const QString& message);

    // Back to the state at start (tests run several windows in one process).
    void ResetForTesting();

private:
    QString m_title;
    bool m_terminated = false;
};

// Run a handler; a failure that escapes it is shown with the error display and
// the program goes on.
void RunGuarded(const std::function<void()>& handler);

// A handler for a signal connection that runs guarded.
template <class F> auto Guarded(F f) {
    return [f = std::move(f)](auto&&...) { RunGuarded(f); };
}

} // namespace orv
