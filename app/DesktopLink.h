#pragma once
// The main window's batches on the desktop around it.
#include "desktop/SleepInhibitor.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class BatchNotice;
class LauncherProgress;
class TFrmkonverter_f;

// While a batch of the toolbar's convert button runs, its progress shows on
// the program's launcher entry; when it ends (every record converted, or an
// abort) while the window is not the active one, a notice tells how many
// records converted and how many failed, and a click on it brings the window
// forward; the notice also offers to show the batch's converted files in
// their folders (through FileManager1 where a file manager offers it, else
// with the desktop's default file manager), as a row's menu does for its
// file. The notice goes away when the window becomes active, by its click or
// otherwise, and after its folder is shown. The bus is
// reached when the first batch reports; without one, or without the
// desktop's services, nothing is shown and nothing is said. While the queue
// converts, the system is kept from sleeping (SleepInhibitor, through the
// system bus, else the session's screen saver); the lock goes when the
// steps are over, aborted, or the program ends. It belongs to the window,
// which ends it.
class DesktopLink : public QObject {
public:
    // `bus` is the session bus, `systemBus` the system's; each is asked for
    // once, when first needed. The sleep lock asks for them on a thread of
    // its own (SleepInhibitor).
    DesktopLink(TFrmkonverter_f& window, std::function<QDBusConnection()> bus,
                std::function<QDBusConnection()> systemBus = SleepInhibitor::SystemBus);
    ~DesktopLink() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectBus();
    // The records a batch may convert: those waiting when it began, and
    // those imported since.
    void noteBatchStart();
    // The outputs of the batch's records that converted, as they exist now.
    QStringList convertedFiles() const;

    TFrmkonverter_f& m_window;
    std::function<QDBusConnection()> m_bus;
    std::function<QDBusConnection()> m_systemBus;
    std::unique_ptr<SleepInhibitor> m_sleepLock;
    std::unique_ptr<BatchNotice> m_notice;
    std::unique_ptr<LauncherProgress> m_launcher;
    struct BatchStart {
        int count = 0;      // records in the list when the batch began
        QList<int> waiting; // of those, the ones not converted yet
    };
    std::optional<BatchStart> m_batchStart;
};

} // namespace orv
