#pragma once
// The progress shown on the program's launcher entry (task bar, dock).
#include <QDBusConnection>
#include <QString>

#include <optional>

namespace orv {

// Sends com.canonical.Unity.LauncherEntry's Update signal for the program's
// desktop entry, which Plasma and the common docks show on its launcher. A
// signal needs no listener: without one, or without a session bus, nothing
// happens.
class LauncherProgress {
public:
    explicit LauncherProgress(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QString appUri = QStringLiteral("application://orvanto.desktop"));

    // Shows the progress, 0..1 (clamped). A value that would look the same
    // as the last one sent is not sent again.
    void show(double fraction);

    // Takes the progress off the launcher.
    void hide();

private:
    void send(double fraction, bool visible);

    QDBusConnection m_bus;
    QString m_appUri;
    std::optional<int> m_lastPermille; // what the launcher shows now; nothing when hidden
};

} // namespace orv
