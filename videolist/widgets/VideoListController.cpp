#include "videolist/widgets/VideoListController.h"

#include "records/RecordList.h"
#include "ui/Application.h"
#include "videolist/BusyTicker.h"
#include "videolist/RowTexts.h"
#include "videolist/widgets/FrKezelorekord.h"
#include "videolist/widgets/ListImport.h"
#include "videolist/widgets/PreviewPlayer.h"
#include "videolist/widgets/RowPool.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRegion>
#include <QScrollArea>
#include <QTimer>

namespace orv {

VideoListController::VideoListController(const VideoListControls& controls, RecordList& records,
                                         ChildJobs& jobs, const QString& exeDir,
                                         const ui::DialogService& dialogs)
    : m_controls(controls), m_records(records), m_dialogs(dialogs),
      m_ticker(std::make_unique<BusyTicker>(records)),
      m_rows(std::make_unique<RowPool>(controls.ScrollBox1, controls.ScrollBox1Contents, records,
                                       *m_ticker)),
      m_import(std::make_unique<ListImport>(controls.ScrollBox1, records, controls.dialogParent,
                                            dialogs)),
      m_preview(std::make_unique<PreviewPlayer>(records, *m_rows, jobs, exeDir, dialogs)) {
    m_controls.ScrollBox1->viewport()->installEventFilter(this);
    ShowBackgroundInList(true);
    connect(m_rows.get(), &RowPool::rowMade, this,
            [this](TFrKezelorekordF* row) { connectRow(row); });
    connect(&records, &RecordList::changed, this,
            [this](int index, RecordChange what) { recordChanged(index, what); });
    connect(m_ticker.get(), &BusyTicker::ticked, this, [this](int value) {
        for (TFrKezelorekordF* row : m_rows->Rows())
            if (row->RecordIndex() >= 0 && row->Record().busy && !row->Record().paused)
                row->ShowBusyStep(value);
    });
}

VideoListController::~VideoListController() = default;

void VideoListController::connectRow(TFrKezelorekordF* row) {
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    row->installEventFilter(this);
    connect(row, &QWidget::customContextMenuRequested, this,
            [this, row](const QPoint& at) { RunGuarded(m_dialogs, [&] { rowMenu(row, at); }); });
    connect(row, &TFrKezelorekordF::removeRequested, this, Guarded(m_dialogs, [this, row] {
                const int index = row->RecordIndex();
                if (index < 0)
                    return;
                m_records.Remove(index);
                row->hide();
                // The rows below move up at once.
                m_rows->PlaceRows();
            }));
    connect(row, &TFrKezelorekordF::convertRequested, this, Guarded(m_dialogs, [this, row] {
                const int index = row->RecordIndex();
                if (index < 0)
                    return;
                m_records.Requeue(index);
                emit convertRequested(index);
            }));
    connect(row, &TFrKezelorekordF::previewRequested, this, Guarded(m_dialogs, [this, row] {
                if (row->RecordIndex() < 0)
                    return;
                if (const QString refusal = m_preview->Pressed(row); !refusal.isEmpty())
                    emit notice(row->Record().details.FileName + QStringLiteral(": ") + refusal);
            }));
}

void VideoListController::recordChanged(int index, RecordChange what) {
    if (index < 0) {
        for (TFrKezelorekordF* row : m_rows->Rows())
            if (row->RecordIndex() >= 0)
                row->Show(what);
        if (what == RecordChange::Locked && m_records.LockedByBatch(0))
            repaintLocked();
        return;
    }
    if (what == RecordChange::Added) {
        m_rows->PlaceSoon();
        return;
    }
    if (TFrKezelorekordF* row = m_rows->BoundFrame(index))
        row->Show(what);
    if (what == RecordChange::Result)
        announce(index);
}

// Locked buttons are repainted at once, so that they look locked before the
// run starts: the convert and preview buttons of the rows in view, in one
// paint. Unlocked ones wait for the next paint.
void VideoListController::repaintLocked() {
    QWidget* layer = m_controls.ScrollBox1Contents;
    QRegion region;
    for (TFrKezelorekordF* row : m_rows->Rows()) {
        if (row->isHidden() || !row->geometry().intersects(layer->rect()))
            continue;
        for (QWidget* button : row->LockedButtons())
            region += QRect(button->mapTo(layer, QPoint()), button->size());
    }
    if (!region.isEmpty())
        layer->repaint(region);
}

// A screen reader hears the result as an alert: from the row's result
// picture, whose name and description say it, or from the list when the
// record has no row.
void VideoListController::announce(int index) {
    QObject* source = m_controls.ScrollBox1;
    if (TFrKezelorekordF* row = m_rows->BoundFrame(index))
        source = row->ResultPicture();
    else
        m_controls.ScrollBox1->setAccessibleDescription(ResultAnnouncement(m_records.At(index)));
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// A row's context menu: a converting record's pause or resume, and its
// converted file shown in its folder, when there is one and a file manager
// can show it.
void VideoListController::rowMenu(TFrKezelorekordF* row, const QPoint& at) {
    const int index = row->RecordIndex();
    if (index < 0)
        return;
    const VideoRecord& record = row->Record();
    QMenu menu(row);
    if (record.busy) {
        const bool pause = !record.paused;
        QAction* action = menu.addAction(PauseEntry(pause));
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
        connect(action, &QAction::triggered, this,
                [this, index, pause] { emit pauseRequested(index, pause); });
    }
    const QString output = record.outputPath;
    if (showInFolder && !output.isEmpty() && QFileInfo(output).isFile())
        connect(menu.addAction(FolderEntry()), &QAction::triggered, this,
                [this, output] { showInFolder(output); });
    if (menu.isEmpty())
        return;
    // Opened from the keyboard, the menu comes with its first entry
    // chosen: a screen reader says it at once, and Enter takes it.
    if (m_menuByKey)
        QTimer::singleShot(0, &menu, [&menu] { menu.setActiveAction(menu.actions().value(0)); });
    m_menuByKey = false;
    menu.exec(row->mapToGlobal(at));
}

TFrKezelorekordF* VideoListController::Frame(int index) {
    return m_rows->Frame(index);
}

QList<TFrKezelorekordF*> VideoListController::RowsInView() const {
    return m_rows->RowsInView();
}

// The background picture fills the list's visible area behind the rows; out
// of the list it sits in a panel that is never shown.
void VideoListController::ShowBackgroundInList(bool inList) {
    QLabel* picture = m_controls.Image1;
    QWidget* viewport = m_controls.ScrollBox1->viewport();
    QWidget* place = inList ? viewport : m_controls.PnAlso;
    if (picture->parentWidget() == place)
        return;
    picture->setParent(place);
    if (inList) {
        picture->setGeometry(viewport->rect());
        picture->lower();
        picture->show();
    }
}

bool VideoListController::BackgroundInList() const {
    return m_controls.Image1->parentWidget() == m_controls.ScrollBox1->viewport();
}

bool VideoListController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu)
        m_menuByKey =
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    QWidget* viewport = m_controls.ScrollBox1->viewport();
    if (watched == viewport && event->type() == QEvent::Resize && BackgroundInList())
        m_controls.Image1->setGeometry(viewport->rect());
    return QObject::eventFilter(watched, event);
}

} // namespace orv
