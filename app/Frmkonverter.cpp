#include "app/Frmkonverter.h"

#include "app/Application.h"
#include "app/about.h"
#include "platform/Paths.h"
#include "videolist/widgets/FrKezelorekord.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orv {

int TFrmkonverter_f::FrameCounter = 0;

TFrmkonverter_f::TFrmkonverter_f(QWidget* parent)
    : QMainWindow(parent), m_runner([] { Application::instance().ProcessMessages(); }) {
    setupUi(this);
    const QIcon icons[] = {
        QIcon(QStringLiteral(":/images/toolbar0.png")),
        QIcon(QStringLiteral(":/images/toolbar1.png")),
        QIcon(QStringLiteral(":/images/toolbar2.png")),
        QIcon(QStringLiteral(":/images/toolbar3.png")),
        QIcon(QStringLiteral(":/images/toolbar4.png")),
        QIcon(QStringLiteral(":/images/toolbar5.png")),
    };
    ToolButton1->setIcon(icons[0]);
    Konvertal->setIcon(icons[1]);
    ToolButton2->setIcon(icons[2]);
    ToolButton3->setIcon(icons[3]);
    ToolButton5->setIcon(icons[5]);
    ToolButton4->setIcon(icons[4]);

    RbKonvertaltMappa->SetItems(
        {QStringLiteral("Cél mappa ugyan az mint a  forrás"), QStringLiteral("következő mappa:")});
    RbKonvertaltMappa->SetItemIndex(0);

    // The list area: record frames stack from the top, the rest stays empty.
    m_listArea = ScrollBox1Contents;
    auto* rows = new QVBoxLayout(m_listArea);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch(1);
    m_listArea->setAutoFillBackground(false);
    m_listArea->installEventFilter(this);

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/background.png")));
    ScrollBox1->viewport()->installEventFilter(this);
    placeBackground(ScrollBox1->viewport());

    m_rowBuilder.setSingleShot(true);
    m_rowBuilder.setInterval(0);
    connect(&m_rowBuilder, &QTimer::timeout, this, [this] { buildRowsInView(); });
    connect(ScrollBox1->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scheduleRowControls(); });

    connectHandlers();

    ExeDir.clear();
    SelectedRecord.clear();
    RunGuarded([this] { FormCreate(); });
}

TFrmkonverter_f::~TFrmkonverter_f() {
    // Nothing this window started may outlive it.
    m_runner.StopChild();
}

void TFrmkonverter_f::connectHandlers() {
    connect(ToolButton1, &QToolButton::clicked, this, Guarded([this] { ToolButton1Click(); }));
    connect(Konvertal, &QToolButton::clicked, this, Guarded([this] { KonvertalClick(); }));
    connect(ToolButton2, &QToolButton::clicked, this, Guarded([this] { ToolButton2Click(); }));
    connect(ToolButton3, &QToolButton::clicked, this, Guarded([this] { ToolButton3Click(); }));
    connect(ToolButton5, &QToolButton::clicked, this, Guarded([this] { ToolButton5Click(); }));
    connect(ToolButton4, &QToolButton::clicked, this, Guarded([this] { ToolButton4Click(); }));

    // Lists react only to a choice the user makes.
    connect(CmbVideoBeallitas, &QComboBox::activated, this,
            Guarded([this] { CmbVideoBeallitasChange(); }));
    connect(CbFps, &QComboBox::activated, this, Guarded([this] { CbFpsChange(); }));
    connect(vbr, &QComboBox::activated, this, Guarded([this] { vbrChange(); }));
    connect(bitrate, &QComboBox::activated, this, Guarded([this] { bitrateChange(); }));
    connect(sample, &QComboBox::activated, this, Guarded([this] { sampleChange(); }));
    connect(CbDaeabol, &QComboBox::activated, this, Guarded([this] { CbDaeabolChange(); }));
    connect(CbSampler, &QComboBox::activated, this, Guarded([this] { CbSamplerChange(); }));
    connect(RbKonvertaltMappa, &RadioGroup::clicked, this,
            Guarded([this] { RbKonvertaltMappaClick(); }));
    connect(TeMyVideoDir, &QLineEdit::textChanged, this, Guarded([this] { TeMyVideoDirChange(); }));
    connect(Button5, &QPushButton::clicked, this, Guarded([this] { Button5Click(); }));
}

void TFrmkonverter_f::FormCreate() {
    StartupVersionCheck();
    FrameCounter = 0;
    FillCodecPresets();
    FillGeneratedLists();
    ExeDir = ExtractFilePath(Application::instance().ExeName());
    RestoreSettings();
}

void TFrmkonverter_f::ToolButton3Click() {
    about_f().exec();
}

void TFrmkonverter_f::ToolButton4Click() {
    LeaveProgram();
}

void TFrmkonverter_f::LeaveProgram() {
    m_runner.StopChild();
    Application::instance().Terminate();
}

void TFrmkonverter_f::closeEvent(QCloseEvent* event) {
    RunGuarded([this] { LeaveProgram(); });
    event->accept();
}

QList<TFrKezelorekordF*> TFrmkonverter_f::Records() const {
    QList<TFrKezelorekordF*> records;
    for (QObject* child : m_listArea->children())
        if (auto* frame = qobject_cast<TFrKezelorekordF*>(child))
            records.push_back(frame);
    return records;
}

TFrKezelorekordF* TFrmkonverter_f::RecordNamed(const QString& name) const {
    for (TFrKezelorekordF* record : Records())
        if (record->objectName() == name)
            return record;
    return nullptr;
}

// The background picture fills the list's visible area behind the records.
void TFrmkonverter_f::placeBackground(QWidget* parent) {
    Image1->setParent(parent);
    if (parent == ScrollBox1->viewport()) {
        Image1->setGeometry(parent->rect());
        Image1->lower();
        Image1->show();
    }
}

bool TFrmkonverter_f::BackgroundInList() const {
    return Image1->parentWidget() == ScrollBox1->viewport();
}

bool TFrmkonverter_f::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) {
        if (BackgroundInList())
            Image1->setGeometry(ScrollBox1->viewport()->rect());
        scheduleRowControls();
    }
    if (watched == m_listArea && event->type() == QEvent::LayoutRequest)
        scheduleRowControls();
    return QMainWindow::eventFilter(watched, event);
}

// A new row goes above every visible row whose top edge is at or below the
// top of the visible area, and below those scrolled out of view upwards.
void TFrmkonverter_f::insertRecordRow(TFrKezelorekordF* frame) {
    auto* rows = static_cast<QVBoxLayout*>(m_listArea->layout());
    const int visibleTop = ScrollBox1->verticalScrollBar()->value();
    int position = 0;
    for (int i = 0; i < rows->count(); ++i) {
        QWidget* w = rows->itemAt(i)->widget();
        if (!w || w->isHidden())
            continue;
        if (w->y() >= visibleTop)
            break;
        position = i + 1;
    }
    rows->insertWidget(position, frame);
}

void TFrmkonverter_f::SetRecordButtonsEnabled(bool enabled) {
    for (TFrKezelorekordF* record : Records())
        record->SetButtonsEnabled(enabled);
    Konvertal->setEnabled(enabled);
}

// Rows get their controls when they come into view (or one viewport away),
// a slice of time at a go, so that a long list never holds up the window.
void TFrmkonverter_f::scheduleRowControls() {
    if (!m_rowBuilder.isActive())
        m_rowBuilder.start();
}

void TFrmkonverter_f::buildRowsInView() {
    // Rows stack from the top without gaps, each as high as the first, so
    // where a row stands follows from its place among the rows still listed.
    const int top = ScrollBox1->verticalScrollBar()->value();
    const int height = ScrollBox1->viewport()->height();
    QElapsedTimer slice;
    slice.start();
    auto* rows = m_listArea->layout();
    int y = 0;
    for (int i = 0; i < rows->count(); ++i) {
        auto* record = qobject_cast<TFrKezelorekordF*>(rows->itemAt(i)->widget());
        if (!record || record->Removed())
            continue;
        const int rowTop = y;
        y += record->height();
        if (record->UiBuilt() || y < top - height || rowTop > top + 2 * height)
            continue;
        if (slice.elapsed() > 40) {
            scheduleRowControls();
            return;
        }
        record->EnsureUi();
    }
}

} // namespace orv
