#include "process/RunWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

namespace orv {

RunWait::RunWait(int readFd, int pidfd) {
    if (readFd < 0 || pidfd < 0 || !QAbstractEventDispatcher::instance())
        return;
    m_usable = true;
    m_output = std::make_unique<QSocketNotifier>(readFd, QSocketNotifier::Read);
    m_end = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
    // Both descriptors stay readable until the run reads or reaps, which it
    // does only after the wait: a notifier that has fired is switched off
    // until this run's next wait, so that it cannot keep a run started
    // inside this one busy.
    for (QSocketNotifier* notifier : {m_output.get(), m_end.get()}) {
        notifier->setEnabled(false);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
            notifier->setEnabled(false);
            m_woken = true;
        });
    }
    m_sliceEnd.setSingleShot(true);
    m_sliceEnd.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_sliceEnd, &QTimer::timeout, &m_sliceEnd, [this] { m_woken = true; });
}

RunWait::~RunWait() = default;

void RunWait::Wait(int ms) {
    m_woken = false;
    watch(true);
    m_sliceEnd.start(ms);
    while (!m_woken)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_sliceEnd.stop();
    watch(false);
}

void RunWait::watch(bool on) {
    m_output->setEnabled(on);
    m_end->setEnabled(on);
}

} // namespace orv
