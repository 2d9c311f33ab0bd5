#pragma once
// The main window's batches on the desktop around it.
#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

namespace orv {

class BatchNotice;
class LauncherProgress;
class TFrmkonverter_f;

// While a batch of the toolbar's convert button runs, its progress shows on
// the program's launcher entry; when it ends (every record converted, or an
// abort) while the window is not the active one, a notice tells how many
// records converted and how many failed, and a click on it brings the window
// forward. The bus is reached when the first batch reports; without one, or
// without the desktop's services, nothing is shown and nothing is said.
// It belongs to the window, which ends it.
class DesktopLink : public QObject {
public:
    DesktopLink(TFrmkonverter_f& window, std::function<QDBusConnection()> bus);
    ~DesktopLink() override;

private:
    void connectBus();

    TFrmkonverter_f& m_window;
    std::function<QDBusConnection()> m_bus;
    std::unique_ptr<BatchNotice> m_notice;
    std::unique_ptr<LauncherProgress> m_launcher;
};

} // namespace orv
