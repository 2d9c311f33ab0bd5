#include "videolist/widgets/FrKezelorekord.h"

#include "videolist/RowTexts.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTextBlock>
#include <QTimer>

namespace orv {

int TFrKezelorekordF::BusyTick = 0;
int TFrKezelorekordF::s_lastTickShown = 0;

namespace {

const QColor kMedGray(0xA0, 0xA0, 0xA4);

void paint(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// The generated form's pointers start out null (value-initialised base), so
// UiBuilt() tells whether setupUi has run.
TFrKezelorekordF::TFrKezelorekordF(QWidget* parent, Controls controls)
    : QFrame(parent), Ui::TFrKezelorekordF() {
    setFixedHeight(91);
    paint(this, kMedGray);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFrKezelorekordF::Timer1Timer);
    if (controls == Controls::Now)
        EnsureUi();
}

void TFrKezelorekordF::Bind(VideoRecord* record, int index) {
    m_record = record ? record : &m_unbound;
    m_index = record ? index : -1;
    setObjectName(m_record->Name);
    Refresh();
}

void TFrKezelorekordF::EnsureUi() {
    if (UiBuilt())
        return;
    // The form names its root after its class; the record keeps its own name.
    const QString name = objectName();
    setupUi(this);
    setObjectName(name);
    paint(Panel1, kMedGray);
    paint(PnBalSzelso, kMedGray);
    paint(PnReszletek, kMedGray);
    paint(PnVideoMelelettiBal, Qt::white);
    paint(PnVidDis, Qt::white);

    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setPixelSize(11);
    for (QPushButton* b : {BtBelenez, BtDelRecord, BtKonvertal}) {
        b->setFont(buttonFont);
        connect(b, &QPushButton::clicked, this, [this, b] { emit buttonClicked(b); });
    }

    ListView1->header()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setColumnWidth(0, 0);
    // The zero-width first column holds nothing: hidden, it takes no focus.
    ListView1->setColumnHidden(0, true);
    ListView1->setAccessibleName(QStringLiteral(u"A videó adatai"));
    ProgressBar1->setAccessibleName(QStringLiteral(u"A konvertálás folyamata"));
    // The columns follow the list's own width, whenever its layout settles;
    // a log that shows its end keeps showing it.
    ListView1->viewport()->installEventFilter(this);
    log->viewport()->installEventFilter(this);
    Refresh();
    if (isVisible())
        Panel1->show();
}

QList<QWidget*> TFrKezelorekordF::FocusableControls() const {
    QList<QWidget*> controls;
    if (!UiBuilt())
        return controls;
    for (QWidget* control : {static_cast<QWidget*>(ListView1), static_cast<QWidget*>(log),
                             static_cast<QWidget*>(BtBelenez), static_cast<QWidget*>(BtDelRecord),
                             static_cast<QWidget*>(BtKonvertal)})
        if (control->focusPolicy() & Qt::TabFocus)
            controls << control;
    return controls;
}

void TFrKezelorekordF::Refresh() {
    if (!UiBuilt())
        return;
    showDetails();
    ShowLog();
    // A button's caption is the same on every row: its description says
    // which video it acts on, for a screen reader.
    for (QPushButton* b : {BtKonvertal, BtDelRecord, BtBelenez}) {
        b->setEnabled(m_record->buttonsEnabled);
        b->setAccessibleDescription(m_record->details.FileName);
    }
    BtBelenez->setAccessibleDescription(PreviewButtonDescription(*m_record));
    Image1->setAccessibleName(ResultPictureName(*m_record));
    Image1->setAccessibleDescription(
        m_record->result == ResultPicture::None ? QString() : ResultAnnouncement(*m_record));
    if (m_record->result == ResultPicture::None)
        Image1->hide();
    else
        showResultPicture();
    // A row given to a record being converted goes on with its animation.
    if (m_record->busy) {
        ProgressBar1->setValue(s_lastTickShown);
        if (!Timer1->isActive())
            Timer1->start();
    } else {
        ProgressBar1->setValue(0);
        Timer1->stop();
    }
}

// The one row of the name, path and size list, once the import has filled
// the details.
void TFrKezelorekordF::showDetails() {
    const TVideoReszletek& details = m_record->details;
    if (details.FileName.isEmpty() && details.FullPath.isEmpty() && details.SizeText.isEmpty()) {
        ListView1->clear();
        return;
    }
    QTreeWidgetItem* row = ListView1->topLevelItem(0);
    if (!row)
        row = new QTreeWidgetItem(ListView1);
    row->setText(1, details.FileName);
    row->setText(2, details.FullPath);
    row->setText(3, details.SizeText);
    // The keyboard lands on the file name, never on the hidden column.
    if (ListView1->currentColumn() != 1)
        ListView1->setCurrentItem(row, 1, QItemSelectionModel::NoUpdate);
}

void TFrKezelorekordF::ShowLog() {
    if (!UiBuilt())
        return;
    if (log->toPlainText() != m_record->logText)
        log->setPlainText(m_record->logText);
    if (m_record->logShowsEnd)
        showLogEnd();
}

// The last line in view, from its start: the memo is two lines high, and a
// reason added below the output would be out of view otherwise.
void TFrKezelorekordF::showLogEnd() {
    log->setTextCursor(QTextCursor(log->document()->lastBlock()));
    log->ensureCursorVisible();
}

void TFrKezelorekordF::SetButtonsEnabled(bool enabled) {
    m_record->buttonsEnabled = enabled;
    if (!UiBuilt())
        return;
    BtKonvertal->setEnabled(enabled);
    BtDelRecord->setEnabled(enabled);
    BtBelenez->setEnabled(enabled);
}

void TFrKezelorekordF::StartProgress() {
    EnsureUi();
    m_record->busy = true;
    ProgressBar1->setValue(0);
    Timer1->start();
}

void TFrKezelorekordF::KeszProgress() {
    m_record->busy = false;
    if (UiBuilt())
        ProgressBar1->setValue(0);
    Timer1->stop();
}

void TFrKezelorekordF::Timer1Timer() {
    EnsureUi();
    ProgressBar1->setValue(BusyTick);
    AdvanceBusyTick();
}

void TFrKezelorekordF::AdvanceBusyTick() {
    s_lastTickShown = BusyTick;
    if (BusyTick == 50)
        BusyTick = 0;
    ++BusyTick;
}

void TFrKezelorekordF::ShowResultPicture(bool success) {
    EnsureUi();
    m_record->result = success ? ResultPicture::Success : ResultPicture::Failure;
    showResultPicture();
}

void TFrKezelorekordF::HideResultPicture() {
    m_record->result = ResultPicture::None;
    if (UiBuilt())
        Image1->hide();
}

void TFrKezelorekordF::showResultPicture() {
    Image1->setAccessibleName(ResultPictureName(*m_record));
    Image1->setPixmap(QPixmap(m_record->ShowsSuccess() ? QStringLiteral(":/images/success.png")
                                                       : QStringLiteral(":/images/failure.png")));
    Image1->show();
}

bool TFrKezelorekordF::eventFilter(QObject* watched, QEvent* event) {
    if (UiBuilt() && event->type() == QEvent::Resize) {
        if (watched == ListView1->viewport())
            fitColumns();
        else if (watched == log->viewport() && m_record->logShowsEnd)
            showLogEnd();
    }
    return QFrame::eventFilter(watched, event);
}

// The three visible columns share the list's width; what does not divide
// goes to the first of them.
void TFrKezelorekordF::fitColumns() {
    const int width = ListView1->viewport()->width();
    const int share = width / 3;
    ListView1->setColumnWidth(0, 0);
    ListView1->setColumnWidth(1, share + width % 3);
    ListView1->setColumnWidth(2, share);
    ListView1->setColumnWidth(3, share);
}

} // namespace orv
