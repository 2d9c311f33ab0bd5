#include "videolist/widgets/VideoListController.h"

#include "platform/Paths.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/MemoOutput.h"
#include "videolist/DroppedFiles.h"
#include "videolist/ImportFilter.h"
#include "videolist/PreviewCommand.h"
#include "videolist/SizeText.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace orv {

namespace {

// A run's output for one record: the record keeps the latest text, its row's
// memo shows it.
class RowOutputSink : public OutputControl {
public:
    explicit RowOutputSink(TFrKezelorekordF* frame)
        : m_record(frame->Record()), m_memo(frame->log) {}
    void SetText(const QString& text) override {
        m_record.logText = text;
        m_memo.SetText(text);
    }

private:
    VideoRecord& m_record;
    MemoOutput m_memo;
};

} // namespace

VideoListController::VideoListController(const VideoListControls& controls, RecordList& records,
                                         Runner& runner, const QString& exeDir,
                                         QString& selectedRecord)
    : m_controls(controls), m_records(records), m_runner(runner), m_exeDir(exeDir),
      m_selectedRecord(selectedRecord) {
    // The list area: rows stack from the top, the rest stays empty.
    QWidget* area = m_controls.ScrollBox1Contents;
    auto* rows = new QVBoxLayout(area);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch(1);
    area->setAutoFillBackground(false);
    area->installEventFilter(this);

    m_controls.ScrollBox1->viewport()->installEventFilter(this);
    // Files and folders dropped on the list area are imported.
    m_controls.ScrollBox1->setAcceptDrops(true);
    m_controls.ScrollBox1->viewport()->setAcceptDrops(true);
    m_controls.ScrollBox1->installEventFilter(this);
    ShowBackgroundInList(true);

    m_rowBuilder.setSingleShot(true);
    m_rowBuilder.setInterval(0);
    connect(&m_rowBuilder, &QTimer::timeout, this, [this] { buildRowsInView(); });
    connect(m_controls.ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scheduleRowControls(); });
}

void VideoListController::Import() {
    const auto files = ui::RunOpenDialog({m_controls.dialogParent, ImportDialogFilter()});
    if (files)
        ImportFiles(*files);
}

void VideoListController::ImportFiles(const QStringList& files) {
    // The new rows join a list that is out of sight meanwhile: a row shown in
    // a shown list lays the whole list out again, a long import would do
    // that once a row. The list is shown again, laid out once, before anything
    // is painted.
    QWidget* area = m_controls.ScrollBox1Contents;
    const bool listShown = !area->isHidden();
    area->hide();
    const auto showList = qScopeGuard([area, listShown] {
        if (listShown)
            area->show();
    });
    for (const QString& path : files) {
        if (path.isEmpty() || !FileExists(path))
            continue;
        TVideoReszletek details;
        details.FileName = ExtractFileName(path);
        details.FullPath = path;
        // A file we may not open still has a size on record.
        details.SizeText = SizeText(FileLength(path).value_or(QFileInfo(path).size()));
        Add(details);
    }
    if (importDone)
        importDone();
}

// The row goes where the visible-top rule puts it, from the rows' places as
// the records give them: rows added a moment ago have no place on screen yet
// while the list is out of sight.
void VideoListController::Add(const TVideoReszletek& details) {
    const int visibleTop = m_controls.ScrollBox1->verticalScrollBar()->value();
    const int screenIndex = ScreenInsertIndex(m_records, visibleTop);
    VideoRecord& record = m_records.Add(details, screenIndex);
    const int index = m_records.Count() - 1;

    auto* frame = new TFrKezelorekordF(nullptr, TFrKezelorekordF::Controls::Later);
    frame->setObjectName(record.Name);
    frame->setParent(m_controls.ScrollBox1Contents);
    static_cast<QVBoxLayout*>(m_controls.ScrollBox1Contents->layout())
        ->insertWidget(screenIndex, frame);
    m_rows.push_back(frame);
    connect(frame, &TFrKezelorekordF::buttonClicked, this, [this](QPushButton* button) {
        RunGuarded([this, button] {
            if (buttonClicked)
                buttonClicked(button);
        });
    });
    frame->Bind(&record, index);
    scheduleRowControls();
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
    if (!frame)
        return;
    VideoRecord& record = frame->Record();

    const QString name = button->objectName();
    if (name == QLatin1String("BtDelRecord")) {
        record.Removed = true;
        record.Converted = true;
        frame->hide();
    } else if (name == QLatin1String("BtKonvertal")) {
        record.Converted = false;
        m_selectedRecord = record.Name;
        frame->HideResultPicture();
        if (convertStep)
            convertStep();
    } else if (name == QLatin1String("BtBelenez")) {
        preview(frame);
    }
}

void VideoListController::preview(TFrKezelorekordF* frame) {
    // winId() makes the panel a native window, and its ancestors with it:
    // the X server then clips the player's picture to the list's viewport
    // when the row scrolls. A native panel under alien ancestors is not
    // clipped, and ends up drawn over the rest of the window.
    const ChildCommand command = PreviewCommand(
        m_exeDir, static_cast<qint64>(frame->PnVidDis->winId()), frame->Record().SourcePath);
    if (m_runner.IsRunning()) {
        m_runner.StopChild();
        m_runner.ClearRunningMark();
        m_controls.Konvertal->setEnabled(true);
        return;
    }
    m_controls.Konvertal->setEnabled(false);
    RunEnd end;
    {
        // Gone before the reason is added below what the player wrote.
        RowOutputSink output(frame);
        m_runner.RunCaptured(command, &output, &end);
    }
    m_controls.Konvertal->setEnabled(true);
    // The player's last picture stays in the panel until we paint it.
    frame->PnVidDis->update();
    if (end.kind == RunEnd::Kind::NotStarted) {
        AppendLine(frame->log, DescribeRunEnd(end, command.program));
        frame->KeepLogText();
    }
}

QList<TFrKezelorekordF*> VideoListController::Rows() const {
    return QList<TFrKezelorekordF*>(m_rows.begin(), m_rows.end());
}

TFrKezelorekordF* VideoListController::row(int index) const {
    return m_rows.at(static_cast<std::size_t>(index));
}

void VideoListController::PrepareRow(int index) {
    row(index)->EnsureUi();
}

void VideoListController::SetRowButtonsEnabled(bool enabled) {
    for (TFrKezelorekordF* frame : m_rows)
        frame->SetButtonsEnabled(enabled);
}

void VideoListController::StartProgress(int index) {
    row(index)->StartProgress();
}

void VideoListController::KeszProgress(int index) {
    if (index >= 0) {
        row(index)->KeszProgress();
        return;
    }
    for (TFrKezelorekordF* frame : m_rows)
        frame->KeszProgress();
}

std::unique_ptr<OutputControl> VideoListController::RowOutput(int index) {
    TFrKezelorekordF* frame = row(index);
    frame->EnsureUi();
    return std::make_unique<RowOutputSink>(frame);
}

void VideoListController::AppendRowLine(int index, const QString& line) {
    TFrKezelorekordF* frame = row(index);
    frame->EnsureUi();
    AppendLine(frame->log, line);
    frame->KeepLogText();
}

void VideoListController::ShowResultPicture(int index, bool success) {
    row(index)->ShowResultPicture(success);
}

// The background picture fills the list's visible area behind the rows; out
// of the list it sits in a panel that is never shown.
void VideoListController::ShowBackgroundInList(bool inList) {
    QLabel* picture = m_controls.Image1;
    QWidget* viewport = m_controls.ScrollBox1->viewport();
    picture->setParent(inList ? viewport : m_controls.PnAlso);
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
        scheduleRowControls();
    }
    if (watched == m_controls.ScrollBox1Contents && event->type() == QEvent::LayoutRequest)
        scheduleRowControls();
    return QObject::eventFilter(watched, event);
}

namespace {

// Some of the dragged data names a local file or folder.
bool carriesLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// A drop takes a copy of the names, never the files: a source that is told
// its files were moved may delete them.
bool acceptAsCopy(QDropEvent* event) {
    if (!carriesLocalFiles(event->mimeData()) || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

// Files and folders dropped on the list area are imported as a choice in the
// dialog is; anything else is refused and nothing is said. A drop during a
// conversion is an import during a conversion.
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

// Rows get their controls when they come into view (or one viewport away),
// a slice of time at a go, so that a long list never holds up the window.
void VideoListController::scheduleRowControls() {
    if (!m_rowBuilder.isActive())
        m_rowBuilder.start();
}

void VideoListController::buildRowsInView() {
    const int top = m_controls.ScrollBox1->verticalScrollBar()->value();
    const int height = m_controls.ScrollBox1->viewport()->height();
    QElapsedTimer slice;
    slice.start();
    const std::vector<int>& order = m_records.ScreenOrder();
    const std::vector<int> tops = RowTops(m_records);
    for (std::size_t i = 0; i < order.size(); ++i) {
        TFrKezelorekordF* frame = row(order[i]);
        if (frame->Record().Removed)
            continue;
        const int rowTop = tops[i];
        const int rowBottom = rowTop + kRowHeight;
        if (frame->UiBuilt() || rowBottom < top - height || rowTop > top + 2 * height)
            continue;
        if (slice.elapsed() > 40) {
            scheduleRowControls();
            return;
        }
        frame->EnsureUi();
    }
}

} // namespace orv
