#include "app/DesktopLink.h"

#include "app/Frmkonverter.h"
#include "conversion/BatchProgress.h"
#include "conversion/QueueController.h"
#include "desktop/BatchNotice.h"
#include "desktop/LauncherProgress.h"
#include "desktop/SleepInhibitor.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "ui/WindowActivation.h"
#include "videolist/widgets/VideoListController.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>

namespace orv {

DesktopLink::DesktopLink(TFrmkonverter_f& window, std::function<QDBusConnection()> bus,
                         std::function<QDBusConnection()> systemBus)
    : QObject(&window), m_window(window), m_bus(std::move(bus)), m_systemBus(std::move(systemBus)) {
    // No sleep while a record converts: taken when a step starts, given back
    // when the steps are over.
    QueueController& queue = m_window.Queue();
    connect(&queue, &QueueController::recordStarted, this, [this] {
        if (!m_sleepLock)
            m_sleepLock = std::make_unique<SleepInhibitor>(m_systemBus, m_bus);
        m_sleepLock->Take();
    });
    connect(&queue, &QueueController::batchEnded, this, [this] {
        if (m_sleepLock)
            m_sleepLock->Release();
    });
    BatchProgress& batch = m_window.Batch();
    batch.progressChanged = [this](double fraction) {
        connectBus();
        if (!m_batchStart)
            noteBatchStart();
        m_launcher->show(fraction);
    };
    batch.ended = [this](int succeeded, int failed) {
        connectBus();
        m_launcher->hide();
        const QStringList converted = succeeded > 0 ? convertedFiles() : QStringList();
        m_batchStart.reset();
        // A program that is ending, and a batch that converted nothing (no
        // preset, nothing waiting), say nothing.
        if (succeeded + failed == 0 || m_window.App().Terminated() || m_window.isActiveWindow())
            return;
        m_notice->show(succeeded, failed, converted);
    };
    // The window's activation withdraws the notice, whatever brought it.
    m_window.installEventFilter(this);
    // A row's context menu shows its converted file in its folder, with the
    // startup id of the choice.
    m_window.VideoList().showInFolder = [this](const QString& file) {
        connectBus();
        m_notice->showItems({file}, ActionStartupId(m_window));
    };
}

DesktopLink::~DesktopLink() = default;

bool DesktopLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::WindowActivate && m_notice)
        m_notice->withdraw();
    return QObject::eventFilter(watched, event);
}

void DesktopLink::connectBus() {
    if (m_notice)
        return;
    const QDBusConnection bus = m_bus();
    m_launcher = std::make_unique<LauncherProgress>(bus);
    m_notice = std::make_unique<BatchNotice>(bus);
    m_notice->setActivationHandler([this] { m_window.BringForward(); });
    // Where no FileManager1 can be had, the desktop's default file manager
    // opens the folder (xdg-open, or the portal in a sandbox).
    m_notice->setFolderOpener(
        [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    m_notice->setStartupIdSource([this] { return ActionStartupId(m_window); });
}

void DesktopLink::noteBatchStart() {
    const RecordList& records = m_window.VideoRecords();
    BatchStart start;
    start.count = records.Count();
    for (int i = 0; i < start.count; ++i)
        if (!records.At(i).Converted)
            start.waiting << i;
    m_batchStart = start;
}

QStringList DesktopLink::convertedFiles() const {
    if (!m_batchStart)
        return {};
    const RecordList& records = m_window.VideoRecords();
    QList<int> candidates = m_batchStart->waiting;
    for (int i = m_batchStart->count; i < records.Count(); ++i)
        candidates << i;
    QStringList files;
    for (const int index : candidates) {
        const VideoRecord& record = records.At(index);
        if (!record.ShowsSuccess() || record.outputPath.isEmpty())
            continue;
        // An output gone since is not shown.
        const QFileInfo output(record.outputPath);
        if (output.isFile())
            files << output.absoluteFilePath();
    }
    return files;
}

} // namespace orv
