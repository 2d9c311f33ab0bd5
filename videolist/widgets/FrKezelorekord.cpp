#include "videolist/widgets/FrKezelorekord.h"

#include "ui/KeyboardHelp.h"
#include "ui_FrKezelorekord.h"
#include "videolist/RowTexts.h"

#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

const QColor kMedGray(0xA0, 0xA0, 0xA4);

void paint(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

TFrKezelorekordF::TFrKezelorekordF(QWidget* parent, Controls controls) : QFrame(parent) {
    setFixedHeight(91);
    paint(this, kMedGray);
    m_logFrame.setSingleShot(true);
    m_logFrame.setTimerType(Qt::PreciseTimer);
    connect(&m_logFrame, &QTimer::timeout, this, [this] { showLog(); });
    if (controls == Controls::Now)
        EnsureUi();
}

TFrKezelorekordF::~TFrKezelorekordF() = default;

void TFrKezelorekordF::Bind(const RecordList* list, int index, int busyShown) {
    m_list = list;
    m_record = list ? &list->At(index) : &m_unbound;
    m_index = list ? index : -1;
    m_busyShown = busyShown;
    Refresh();
}

bool TFrKezelorekordF::UiBuilt() const {
    return m_ui != nullptr;
}

void TFrKezelorekordF::EnsureUi() {
    if (UiBuilt())
        return;
    // The form names its root after its class; the row keeps the name the
    // list gave it.
    const QString name = objectName();
    m_ui = std::make_unique<Ui::TFrKezelorekordF>();
    Ui::TFrKezelorekordF& ui = *m_ui;
    ui.setupUi(this);
    setObjectName(name);
    paint(ui.Panel1, kMedGray);
    paint(ui.PnBalSzelso, kMedGray);
    paint(ui.PnReszletek, kMedGray);
    paint(ui.PnVideoMelelettiBal, Qt::white);
    paint(ui.PnVidDis, Qt::white);

    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setPixelSize(11);
    for (QPushButton* b : {ui.BtBelenez, ui.BtDelRecord, ui.BtKonvertal})
        b->setFont(buttonFont);
    connect(ui.BtDelRecord, &QPushButton::clicked, this, [this] { emit removeRequested(); });
    connect(ui.BtKonvertal, &QPushButton::clicked, this, [this] { emit convertRequested(); });
    connect(ui.BtBelenez, &QPushButton::clicked, this, [this] { emit previewRequested(); });

    QTreeWidget* details = ui.ListView1;
    details->header()->setSectionResizeMode(QHeaderView::Fixed);
    details->header()->setStretchLastSection(false);
    details->setColumnWidth(0, 0);
    // The zero-width first column holds nothing: hidden, it takes no focus.
    details->setColumnHidden(0, true);
    details->setAccessibleName(DetailsName());
    ui.ProgressBar1->setAccessibleName(BusyBarName({}));
    // The columns follow the list's own width, whenever its layout settles;
    // a log that shows its end keeps showing it.
    details->viewport()->installEventFilter(this);
    ui.log->viewport()->installEventFilter(this);
    // The output wraps at the box's width: a failure's reason is read whole,
    // without a mouse, not cut at the box's right edge.
    ui.log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui.log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ui.log->document()->setDocumentMargin(1);
    fitLog(0);
    // A pressed button that rests while its run goes on leaves the focus on
    // its own row, on the video's data; Shift+F10 opens the row's menu as
    // the menu key does.
    for (QPushButton* b : {ui.BtBelenez, ui.BtDelRecord, ui.BtKonvertal}) {
        FocusKeeper::On(b, details);
        KeyStandIn::MenuKey(b);
    }
    KeyStandIn::MenuKey(details);
    Refresh();
    if (isVisible())
        ui.Panel1->show();
}

QList<QWidget*> TFrKezelorekordF::FocusableControls() const {
    QList<QWidget*> controls;
    if (!UiBuilt())
        return controls;
    const Ui::TFrKezelorekordF& ui = *m_ui;
    for (QWidget* control :
         {static_cast<QWidget*>(ui.ListView1), static_cast<QWidget*>(ui.log),
          static_cast<QWidget*>(ui.BtBelenez), static_cast<QWidget*>(ui.BtDelRecord),
          static_cast<QWidget*>(ui.BtKonvertal)})
        if (control->focusPolicy() & Qt::TabFocus)
            controls << control;
    return controls;
}

QList<QWidget*> TFrKezelorekordF::LockedButtons() const {
    if (!UiBuilt())
        return {};
    return {m_ui->BtKonvertal, m_ui->BtBelenez};
}

QWidget* TFrKezelorekordF::PreviewPanel() {
    EnsureUi();
    return m_ui->PnVidDis;
}

QLabel* TFrKezelorekordF::ResultPicture() {
    EnsureUi();
    return m_ui->Image1;
}

void TFrKezelorekordF::Refresh() {
    if (!UiBuilt())
        return;
    Ui::TFrKezelorekordF& ui = *m_ui;
    showDetails();
    showLog();
    // A button's caption is the same on every row: its description says
    // which video it acts on, for a screen reader.
    showButtons();
    for (QPushButton* b : {ui.BtKonvertal, ui.BtDelRecord, ui.BtBelenez})
        b->setAccessibleDescription(m_record->details.FileName);
    ui.BtBelenez->setAccessibleDescription(PreviewButtonDescription(*m_record));
    ui.Image1->setAccessibleName(ResultPictureName(*m_record));
    ui.Image1->setAccessibleDescription(
        m_record->result == ResultPicture::None ? QString() : ResultAnnouncement(*m_record));
    if (m_record->result == ResultPicture::None)
        ui.Image1->hide();
    else
        showResultPicture();
    showBusy();
}

void TFrKezelorekordF::Show(RecordChange what) {
    switch (what) {
    case RecordChange::Log:
        if (m_record->logShowsEnd || !m_logShown.isValid() || m_logShown.elapsed() >= kFrameMs)
            showLog();
        else if (!m_logFrame.isActive())
            m_logFrame.start(static_cast<int>(kFrameMs - m_logShown.elapsed()));
        return;
    case RecordChange::Progress:
    case RecordChange::Paused:
        if (UiBuilt())
            showBusy();
        return;
    case RecordChange::Busy:
        // A run starts with its bar at 0.
        m_busyShown = 0;
        if (m_record->busy)
            EnsureUi();
        if (UiBuilt())
            showBusy();
        return;
    case RecordChange::Locked:
        if (UiBuilt())
            showButtons();
        return;
    case RecordChange::Result:
    case RecordChange::Restored:
        EnsureUi();
        Refresh();
        return;
    default:
        Refresh();
        return;
    }
}

void TFrKezelorekordF::ShowBusyStep(int value) {
    m_busyShown = value;
    if (m_record->progress)
        return;
    EnsureUi();
    showBusy();
}

// The bar shows how far the conversion has got when that is known, and
// otherwise the animation; its description says what is left, or that the
// conversion is paused.
void TFrKezelorekordF::showBusy() {
    QProgressBar* bar = m_ui->ProgressBar1;
    int value = 0;
    if (m_record->busy && m_record->progress)
        value = static_cast<int>(std::clamp(*m_record->progress, 0.0, 1.0) * bar->maximum() + 0.5);
    else if (m_record->busy)
        value = m_busyShown;
    bar->setValue(value);
    // A paused bar says so in its own text, a line high while it does; the
    // button column's free space below takes the height.
    const bool paused = m_record->busy && m_record->paused;
    if (bar->isTextVisible() != paused) {
        const int height = paused ? std::max(10, bar->fontMetrics().height() + 2) : 10;
        bar->setFixedHeight(height);
        bar->setFormat(paused ? PausedBarText() : QStringLiteral("%p%"));
        bar->setTextVisible(paused);
    }
    const QString description = BusyBarDescription(*m_record);
    if (bar->accessibleDescription() != description) {
        bar->setAccessibleDescription(description);
        bar->setToolTip(description);
    }
    // The name says whose bar it is: bars that run at once tell their
    // videos apart.
    const QString name = BusyBarName(m_record->details.FileName);
    if (bar->accessibleName() != name)
        bar->setAccessibleName(name);
}

// The one row of the name, path and size list, once the import has filled
// the details.
void TFrKezelorekordF::showDetails() {
    QTreeWidget* list = m_ui->ListView1;
    const TVideoReszletek& details = m_record->details;
    if (details.FileName.isEmpty() && details.FullPath.isEmpty() && details.SizeText.isEmpty()) {
        list->clear();
        return;
    }
    QTreeWidgetItem* row = list->topLevelItem(0);
    if (!row)
        row = new QTreeWidgetItem(list);
    row->setText(1, details.FileName);
    row->setText(2, details.FullPath);
    row->setText(3, details.SizeText);
    // The keyboard lands on the file name, never on the hidden column.
    if (list->currentColumn() != 1)
        list->setCurrentItem(row, 1, QItemSelectionModel::NoUpdate);
}

// The buttons can be pressed unless the running batch has locked the record.
void TFrKezelorekordF::showButtons() {
    const bool free = !(m_list && m_list->LockedByBatch(m_index));
    for (QPushButton* b : {m_ui->BtKonvertal, m_ui->BtDelRecord, m_ui->BtBelenez})
        b->setEnabled(free);
}

void TFrKezelorekordF::showLog() {
    m_logFrame.stop();
    if (!UiBuilt())
        return;
    m_logShown.start();
    if (const QString shown = LogShown(*m_record); m_ui->log->toPlainText() != shown)
        m_ui->log->setPlainText(shown);
    if (m_record->logShowsEnd)
        showLogEnd();
    else
        fitLog(0);
}

// The last line in view, from its start, whole: the box grows to the lines
// it wraps into (the video's data above it has room to spare), up to
// kLogMostLines, and goes back to its height when the next run starts.
void TFrKezelorekordF::showLogEnd() {
    QPlainTextEdit* log = m_ui->log;
    const QTextBlock last = log->document()->lastBlock();
    // Laid out now at the box's width: the box otherwise lays out a block
    // only once it shows it, and counts it one line until then.
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(log->document()->documentLayout()))
        layout->ensureBlockLayout(last);
    qreal height = 0;
    if (const QTextLayout* lines = last.layout())
        for (int i = 0; i < std::min(lines->lineCount(), kLogMostLines); ++i)
            height += lines->lineAt(i).height();
    fitLog(static_cast<int>(std::ceil(height)));
    log->setTextCursor(QTextCursor(last));
    log->verticalScrollBar()->setValue(last.firstLineNumber());
}

// The box shows `textHeight` pixels of its text, and is never lower than its
// 28 px.
void TFrKezelorekordF::fitLog(int textHeight) {
    QPlainTextEdit* log = m_ui->log;
    const int frame = log->height() - log->viewport()->height();
    const int margins = 2 * static_cast<int>(std::ceil(log->document()->documentMargin()));
    const int height = std::max(kLogHeight, textHeight + margins + frame);
    if (log->maximumHeight() != height || log->minimumHeight() != height)
        log->setFixedHeight(height);
}

void TFrKezelorekordF::showResultPicture() {
    QLabel* picture = m_ui->Image1;
    picture->setPixmap(QPixmap(m_record->ShowsSuccess() ? QStringLiteral(":/images/success.png")
                                                        : QStringLiteral(":/images/failure.png")));
    picture->show();
}

bool TFrKezelorekordF::eventFilter(QObject* watched, QEvent* event) {
    if (UiBuilt() && event->type() == QEvent::Resize) {
        if (watched == m_ui->ListView1->viewport())
            fitColumns();
        else if (watched == m_ui->log->viewport() && m_record->logShowsEnd)
            showLogEnd();
    }
    return QFrame::eventFilter(watched, event);
}

// The three visible columns share the list's width; what does not divide
// goes to the first of them.
void TFrKezelorekordF::fitColumns() {
    QTreeWidget* list = m_ui->ListView1;
    const int width = list->viewport()->width();
    const int share = width / 3;
    list->setColumnWidth(0, 0);
    list->setColumnWidth(1, share + width % 3);
    list->setColumnWidth(2, share);
    list->setColumnWidth(3, share);
}

} // namespace orv
