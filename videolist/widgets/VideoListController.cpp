#include "videolist/widgets/VideoListController.h"

#include "platform/Paths.h"
#include "process/ChildJobs.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/MemoOutput.h"
#include "videolist/DroppedFiles.h"
#include "videolist/ImportFilter.h"
#include "videolist/PreviewCommand.h"
#include "videolist/RowLayout.h"
#include "videolist/RowTexts.h"
#include "videolist/SizeText.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegion>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>

namespace orv {

namespace {

// A run's output for one record: the record keeps the latest text, and the
// row showing the record, if one does, shows it. Laying out a memo costs far
// more than reading a chunk: the row takes the latest text at once when a
// frame's time has passed since it last took one, otherwise at the end of
// that frame, and whatever waits when the run is over.
class RowOutputSink : public OutputControl {
public:
    RowOutputSink(const VideoListController& list, VideoRecord& record, int index)
        : m_list(list), m_record(record), m_index(index) {
        m_frame.setSingleShot(true);
        m_frame.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_frame, &QTimer::timeout, [this] { Flush(); });
    }
    ~RowOutputSink() override { Flush(); }
    RowOutputSink(const RowOutputSink&) = delete;
    RowOutputSink& operator=(const RowOutputSink&) = delete;

    void SetText(const QString& text) override {
        m_record.logText = text;
        m_record.logShowsEnd = false;
        m_pending = true;
        const qint64 since = m_shown.isValid() ? m_shown.elapsed() : MemoOutput::kFrameMs;
        if (since >= MemoOutput::kFrameMs)
            Flush();
        else if (!m_frame.isActive())
            m_frame.start(static_cast<int>(MemoOutput::kFrameMs - since));
    }

    void Flush() {
        m_frame.stop();
        if (!m_pending)
            return;
        m_pending = false;
        if (TFrKezelorekordF* row = m_list.BoundFrame(m_index))
            row->ShowLog();
        m_shown.start();
    }

private:
    const VideoListController& m_list;
    VideoRecord& m_record;
    int m_index;
    bool m_pending = false;
    QElapsedTimer m_shown;
    QTimer m_frame;
};

} // namespace

VideoListController::VideoListController(const VideoListControls& controls, RecordList& records,
                                         ChildJobs& jobs, const QString& exeDir)
    : m_controls(controls), m_records(records), m_jobs(jobs), m_exeDir(exeDir) {
    // The list scrolls by itself rather than by moving one widget as tall as
    // every row: the rows sit on a layer the size of the visible area, each
    // placed where its record's row is, and the scroll bar's range follows
    // the number of shown records.
    QScrollArea* area = m_controls.ScrollBox1;
    QWidget* layer = m_controls.ScrollBox1Contents;
    if (area->widget() == layer)
        area->takeWidget();
    layer->setParent(area->viewport());
    layer->setAutoFillBackground(false);
    layer->setGeometry(area->viewport()->rect());
    layer->show();
    area->viewport()->installEventFilter(this);
    area->verticalScrollBar()->setRange(0, 0);
    // Files and folders dropped on the list area are imported.
    area->setAcceptDrops(true);
    area->viewport()->setAcceptDrops(true);
    area->installEventFilter(this);
    ShowBackgroundInList(true);

    // The busy counter runs while any record is busy, with or without a row:
    // a busy record's row counts with its own timer; while no busy record
    // has a row, this one counts at the same pace.
    m_busyTicker.setInterval(100);
    connect(&m_busyTicker, &QTimer::timeout, this, [this] { busyTick(); });

    m_placer.setSingleShot(true);
    m_placer.setInterval(0);
    connect(&m_placer, &QTimer::timeout, this, [this] { PlaceRows(); });
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceRows(); });
    // A control of a row that gets the keyboard's focus brings its row into
    // view, as a scroll box does with the focused control.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { showFocusedRow(now); });
}

void VideoListController::showFocusedRow(QWidget* focused) {
    if (!focused)
        return;
    const auto frame = std::find_if(m_frames.begin(), m_frames.end(),
                                    [focused](auto* f) { return f->isAncestorOf(focused); });
    if (frame == m_frames.end() || (*frame)->isHidden())
        return;
    QScrollBar* bar = m_controls.ScrollBox1->verticalScrollBar();
    const int height = m_controls.ScrollBox1->viewport()->height();
    const int top = (*frame)->y();
    if (top < 0)
        bar->setValue(bar->value() + top);
    else if (top + kRowHeight > height)
        bar->setValue(bar->value() + std::min(top, top + kRowHeight - height));
}

// Tab goes through the rows as they stand on the screen, top to bottom,
// right after the list itself.
void VideoListController::orderFocusChain() {
    std::vector<TFrKezelorekordF*> shown;
    for (TFrKezelorekordF* frame : m_frames)
        if (!frame->isHidden())
            shown.push_back(frame);
    std::sort(shown.begin(), shown.end(),
              [](const auto* a, const auto* b) { return a->y() < b->y(); });
    QWidget* previous = m_controls.ScrollBox1;
    for (TFrKezelorekordF* frame : shown) {
        for (QWidget* control : frame->FocusableControls()) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

VideoListController::~VideoListController() = default;

void VideoListController::Import() {
    const auto files =
        ui::RunOpenDialog({m_controls.dialogParent, ImportDialogFilter(), ImportDialogTypeName()});
    if (files)
        importPaths(*files, false);
}

void VideoListController::ImportFiles(const QStringList& files) {
    importPaths(files, true);
}

void VideoListController::importPaths(const QStringList& files, bool fromOutside) {
    for (const QString& path : files) {
        // One look at the file tells whether it counts and how long it is.
        const std::optional<qint64> size = RegularFileSize(path);
        if (!size || (fromOutside && !IsImportableFile(path)))
            continue;
        TVideoReszletek details;
        details.FileName = ExtractFileName(path);
        details.FullPath = path;
        details.SizeText = SizeText(*size);
        Add(details);
    }
    if (importDone)
        importDone();
}

// The row goes where the visible-top rule puts it, from the rows' places as
// the records give them.
void VideoListController::Add(const TVideoReszletek& details) {
    const int visibleTop = m_controls.ScrollBox1->verticalScrollBar()->value();
    m_records.Add(details, ScreenInsertIndex(m_records, visibleTop));
    schedulePlacing();
}

void VideoListController::ButtonPressed(QObject* sender) {
    if (!sender || qstrcmp(sender->metaObject()->className(), "QPushButton") != 0)
        return;
    auto* button = static_cast<QPushButton*>(sender);
    // The row is four parents up: button, button column, left side,
    // background panel, frame.
    QWidget* owner = button;
    for (int i = 0; i < 4 && owner; ++i)
        owner = owner->parentWidget();
    auto* frame = qobject_cast<TFrKezelorekordF*>(owner);
    if (!frame || frame->RecordIndex() < 0)
        return;
    VideoRecord& record = frame->Record();

    const QString name = button->objectName();
    if (name == QLatin1String("BtDelRecord")) {
        record.Removed = true;
        record.Converted = true;
        frame->hide();
        // The rows below move up at once.
        PlaceRows();
    } else if (name == QLatin1String("BtKonvertal")) {
        record.Converted = false;
        frame->HideResultPicture();
        if (convertRecord)
            convertRecord(record.Name);
    } else if (name == QLatin1String("BtBelenez")) {
        preview(frame);
    }
}

void VideoListController::preview(TFrKezelorekordF* frame) {
    // A press while a run goes on (this preview, another one, a conversion)
    // stops it and starts nothing.
    if (m_jobs.Interrupts()) {
        m_jobs.Interrupt();
        return;
    }
    const int index = frame->RecordIndex();
    // Off X11 the panel gets no native window: the row says why instead.
    if (const QString refusal = PreviewRefusal(QGuiApplication::platformName());
        !refusal.isEmpty()) {
        m_records.At(index).logText.clear();
        FinishRowLog(index, refusal);
        return;
    }
    // winId() makes the panel a native window, and its ancestors with it:
    // the X server then clips the player's picture to the list's viewport
    // when the row scrolls. A native panel under alien ancestors is not
    // clipped, and ends up drawn over the rest of the window.
    const ChildCommand command = PreviewCommand(
        m_exeDir, static_cast<qint64>(frame->PnVidDis->winId()), frame->Record().SourcePath);
    RunEnd notStarted;
    ChildJob* player = m_jobs.Start(ChildJobs::Purpose::Preview, command, &notStarted);
    if (!player) {
        FinishRowLog(index, DescribeRunEnd(notStarted, command.program));
        return;
    }
    // The player draws into this row's panel: the row stays the record's
    // until the player has ended, wherever the list scrolls meanwhile.
    m_previewIndex = index;
    setPreviewPlaying(index, true);
    m_slots.Pin(index);
    m_previewLog = RowOutput(index);
    connect(player, &ChildJob::output, this, [this](const QString& text) {
        if (m_previewLog)
            m_previewLog->SetText(text);
    });
    connect(player, &ChildJob::ended, this, [this, program = command.program](const RunEnd& end) {
        RunGuarded([&] { previewEnded(end, program); });
    });
}

void VideoListController::setPreviewPlaying(int index, bool playing) {
    if (index < 0 || index >= m_records.Count())
        return;
    m_records.At(index).previewPlaying = playing;
    if (TFrKezelorekordF* frame = BoundFrame(index))
        frame->Refresh();
}

void VideoListController::previewEnded(const RunEnd& end, const QString& program) {
    const int index = m_previewIndex;
    m_previewIndex = -1;
    setPreviewPlaying(index, false);
    m_slots.Pin(-1);
    schedulePlacing();
    // What the player wrote is shown before the reason goes below it.
    m_previewLog.reset();
    // The player's last picture stays in the panel until we paint it.
    if (TFrKezelorekordF* frame = BoundFrame(index))
        frame->PnVidDis->update();
    FinishRowLog(index,
                 end.kind == RunEnd::Kind::NotStarted ? DescribeRunEnd(end, program) : QString());
}

// A row's context menu: its converted file shown in its folder, when there
// is one and a file manager can show it.
void VideoListController::rowMenu(TFrKezelorekordF* frame, const QPoint& at) {
    if (frame->RecordIndex() < 0 || !showInFolder)
        return;
    const QString output = frame->Record().outputPath;
    if (output.isEmpty() || !QFileInfo(output).isFile())
        return;
    QMenu menu(frame);
    connect(menu.addAction(QStringLiteral(u"Mappa megnyitása")), &QAction::triggered, this,
            [this, output] { showInFolder(output); });
    menu.exec(frame->mapToGlobal(at));
}

TFrKezelorekordF* VideoListController::frameOfSlot(int slot) {
    while (static_cast<int>(m_frames.size()) <= slot) {
        auto* frame = new TFrKezelorekordF(m_controls.ScrollBox1Contents);
        frame->hide();
        frame->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(frame, &QWidget::customContextMenuRequested, this,
                [this, frame](const QPoint& at) { RunGuarded([&] { rowMenu(frame, at); }); });
        connect(frame, &TFrKezelorekordF::buttonClicked, this, [this](QPushButton* button) {
            RunGuarded([this, button] {
                if (buttonClicked)
                    buttonClicked(button);
            });
        });
        m_frames.push_back(frame);
    }
    return m_frames[static_cast<std::size_t>(slot)];
}

void VideoListController::bind(TFrKezelorekordF* frame, int index) {
    if (frame->RecordIndex() == index)
        return;
    releaseFocus(frame);
    frame->Bind(&m_records.At(index), index);
}

// The keyboard focus never moves to another record with a row: a row that is
// given to another record or leaves the view hands the focus to the list.
void VideoListController::releaseFocus(TFrKezelorekordF* frame) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && frame->isAncestorOf(focus))
        m_controls.ScrollBox1->setFocus();
}

TFrKezelorekordF* VideoListController::Frame(int index) {
    if (index < 0 || index >= m_records.Count())
        return nullptr;
    const int slot = m_slots.Take(index);
    TFrKezelorekordF* frame = frameOfSlot(slot);
    if (frame->RecordIndex() != index) {
        bind(frame, index);
        if (!m_slots.InView(slot))
            frame->hide();
    }
    schedulePlacing();
    return frame;
}

TFrKezelorekordF* VideoListController::BoundFrame(int index) const {
    const int slot = m_slots.SlotOf(index);
    if (slot < 0 || slot >= static_cast<int>(m_frames.size()))
        return nullptr;
    return m_frames[static_cast<std::size_t>(slot)];
}

QList<TFrKezelorekordF*> VideoListController::RowsInView() const {
    QList<TFrKezelorekordF*> rows;
    const QRect view = m_controls.ScrollBox1Contents->rect();
    for (TFrKezelorekordF* frame : m_frames)
        if (!frame->isHidden() && frame->geometry().intersects(view))
            rows << frame;
    std::sort(rows.begin(), rows.end(),
              [](const TFrKezelorekordF* a, const TFrKezelorekordF* b) { return a->y() < b->y(); });
    return rows;
}

void VideoListController::schedulePlacing() {
    if (!m_placer.isActive())
        m_placer.start();
}

// Gives the rows from a little above the visible area to a little below it
// their records and places; every other row is hidden, but for the one a
// preview plays in, which waits just out of view.
void VideoListController::PlaceRows() {
    m_placer.stop();
    if (m_placing)
        return;
    m_placing = true;
    const auto done = qScopeGuard([this] { m_placing = false; });

    QScrollArea* area = m_controls.ScrollBox1;
    QWidget* viewport = area->viewport();
    QWidget* layer = m_controls.ScrollBox1Contents;
    QScrollBar* bar = area->verticalScrollBar();
    std::vector<ShownRow> rows;
    const int shown = ShownRowsBetween(m_records, 0, 0, &rows);
    bar->setPageStep(viewport->height());
    bar->setRange(0, std::max(0, shown * kRowHeight - viewport->height()));
    // Setting the range may have shown or hidden the bar, and moved the list.
    const int top = bar->value();
    const int height = viewport->height();
    layer->setGeometry(viewport->rect());
    const int width = layer->width();

    const int margin = kMarginRows * kRowHeight;
    ShownRowsBetween(m_records, top - margin, top + height + margin, &rows);
    std::vector<int> wanted;
    wanted.reserve(rows.size());
    for (const ShownRow& row : rows)
        wanted.push_back(row.record);
    const std::vector<int> given = m_slots.Place(wanted);
    // Making a row costs a few milliseconds: a pass makes rows for a slice of
    // time, from the top down, and the next pass makes the rest.
    QElapsedTimer making;
    making.start();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (given[i] >= static_cast<int>(m_frames.size()) && making.elapsed() >= kMakingSliceMs) {
            schedulePlacing();
            continue;
        }
        TFrKezelorekordF* frame = frameOfSlot(given[i]);
        bind(frame, rows[i].record);
        frame->setGeometry(0, rows[i].place * kRowHeight - top, width, kRowHeight);
        frame->show();
    }

    const int pinned = m_slots.Pinned();
    for (int slot = 0; slot < static_cast<int>(m_frames.size()); ++slot) {
        if (m_slots.InView(slot))
            continue;
        TFrKezelorekordF* frame = m_frames[static_cast<std::size_t>(slot)];
        const int index = m_slots.RecordOf(slot);
        if (index >= 0 && index == pinned && !m_records.At(index).Removed) {
            const int y = ShownPlace(m_records, index) * kRowHeight - top;
            frame->setGeometry(0, std::clamp(y, -kRowHeight, height), width, kRowHeight);
            frame->show();
        } else if (!frame->isHidden()) {
            releaseFocus(frame);
            frame->hide();
        }
    }
    orderFocusChain();
}

// Locked buttons are repainted at once, so that they look locked before the
// run starts: the convert and preview buttons of the rows in view, in one
// paint. Unlocked ones wait for the next paint.
void VideoListController::SetRowButtonsEnabled(bool enabled) {
    for (int i = 0; i < m_records.Count(); ++i)
        m_records.At(i).buttonsEnabled = enabled;
    QWidget* layer = m_controls.ScrollBox1Contents;
    QRegion locked;
    for (TFrKezelorekordF* frame : m_frames) {
        frame->SetButtonsEnabled(enabled);
        if (enabled || frame->isHidden() || !frame->geometry().intersects(layer->rect()))
            continue;
        for (QWidget* button :
             {static_cast<QWidget*>(frame->BtKonvertal), static_cast<QWidget*>(frame->BtBelenez)})
            locked += QRect(button->mapTo(layer, QPoint()), button->size());
    }
    if (!locked.isEmpty())
        layer->repaint(locked);
}

void VideoListController::busyTick() {
    bool anyBusy = false;
    for (int i = 0; i < m_records.Count(); ++i) {
        if (!m_records.At(i).busy)
            continue;
        anyBusy = true;
        const TFrKezelorekordF* frame = BoundFrame(i);
        if (frame && frame->Timer1->isActive())
            return;
    }
    if (anyBusy)
        TFrKezelorekordF::AdvanceBusyTick();
    else
        m_busyTicker.stop();
}

void VideoListController::StartProgress(int index) {
    m_records.At(index).busy = true;
    m_busyTicker.start();
    if (TFrKezelorekordF* frame = BoundFrame(index))
        frame->StartProgress();
}

void VideoListController::KeszProgress(int index) {
    if (index >= 0) {
        m_records.At(index).busy = false;
        if (TFrKezelorekordF* frame = BoundFrame(index))
            frame->KeszProgress();
        return;
    }
    for (int i = 0; i < m_records.Count(); ++i)
        m_records.At(i).busy = false;
    for (TFrKezelorekordF* frame : m_frames)
        frame->KeszProgress();
}

std::unique_ptr<OutputControl> VideoListController::RowOutput(int index) {
    return std::make_unique<RowOutputSink>(*this, m_records.At(index), index);
}

void VideoListController::FinishRowLog(int index, const QString& line) {
    VideoRecord& record = m_records.At(index);
    if (!line.isEmpty())
        record.logText =
            record.logText.isEmpty() ? line : record.logText + QLatin1Char('\n') + line;
    record.logShowsEnd = true;
    if (TFrKezelorekordF* frame = BoundFrame(index))
        frame->ShowLog();
}

// A screen reader hears the result as an alert: from the row's result
// picture, whose name and description say it, or from the list when the
// record has no row.
void VideoListController::AnnounceResult(int index, bool success, const QString& reason) {
    VideoRecord& record = m_records.At(index);
    record.resultReason = success ? QString() : reason;
    QObject* source = m_controls.ScrollBox1;
    if (TFrKezelorekordF* frame = BoundFrame(index)) {
        frame->Refresh();
        source = frame->Image1;
    } else {
        m_controls.ScrollBox1->setAccessibleDescription(ResultAnnouncement(record));
    }
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void VideoListController::ShowResultPicture(int index, bool success) {
    m_records.At(index).result = success ? ResultPicture::Success : ResultPicture::Failure;
    if (TFrKezelorekordF* frame = BoundFrame(index))
        frame->ShowResultPicture(success);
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
    QWidget* viewport = m_controls.ScrollBox1->viewport();
    if ((watched == viewport || watched == m_controls.ScrollBox1) && dragEvent(event))
        return true;
    if (watched == viewport && event->type() == QEvent::Resize) {
        if (BackgroundInList())
            m_controls.Image1->setGeometry(viewport->rect());
        m_controls.ScrollBox1Contents->setGeometry(viewport->rect());
        schedulePlacing();
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Whether the drag under way brings something the import takes, as its
// entry into the list found: a drag moving over the list is not looked at
// again at every step.
bool& dragTaken() {
    static bool taken = false;
    return taken;
}

// Some of the dragged data names a file the import takes, or a folder with
// one (DropIsTaken); the drag's entry decides for the whole drag.
bool carriesLocalFiles(QDropEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)
        dragTaken() = DropIsTaken(event->mimeData());
    return dragTaken();
}

// A drop takes a copy of the names, never the files: a source that is told
// its files were moved may delete them. Anything else is ignored: the
// pointer shows that no drop is possible.
bool acceptAsCopy(QDropEvent* event) {
    if (!(event->possibleActions() & Qt::CopyAction) || !carriesLocalFiles(event)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

// Files and folders dropped on the list area are imported as a choice in the
// dialog is, when the import takes them; anything else is refused and nothing
// is said. A drop during a conversion is an import during a conversion.
bool VideoListController::dragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        acceptAsCopy(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!acceptAsCopy(drop))
            return true;
        const QStringList files = DroppedFiles(drop->mimeData());
        if (!files.isEmpty())
            RunGuarded([this, &files] { ImportFiles(files); });
        return true;
    }
    default:
        return false;
    }
}

} // namespace orv
