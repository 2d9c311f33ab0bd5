#include "app/DesktopLink.h"

#include "app/Frmkonverter.h"
#include "conversion/BatchProgress.h"
#include "desktop/BatchNotice.h"
#include "desktop/LauncherProgress.h"
#include "ui/Application.h"

namespace orv {

DesktopLink::DesktopLink(TFrmkonverter_f& window, std::function<QDBusConnection()> bus)
    : QObject(&window), m_window(window), m_bus(std::move(bus)) {
    BatchProgress& batch = m_window.Batch();
    batch.progressChanged = [this](double fraction) {
        connectBus();
        m_launcher->show(fraction);
    };
    batch.ended = [this](int succeeded, int failed) {
        connectBus();
        m_launcher->hide();
        // A program that is ending, and a batch that converted nothing (no
        // preset, nothing waiting), say nothing.
        if (succeeded + failed == 0 || Application::instance().Terminated() ||
            m_window.isActiveWindow())
            return;
        m_notice->show(succeeded, failed);
    };
}

DesktopLink::~DesktopLink() = default;

void DesktopLink::connectBus() {
    if (m_notice)
        return;
    const QDBusConnection bus = m_bus();
    m_launcher = std::make_unique<LauncherProgress>(bus);
    m_notice = std::make_unique<BatchNotice>(bus);
    m_notice->setActivationHandler([this] { m_window.BringForward(); });
}

} // namespace orv
