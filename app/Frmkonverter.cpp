#include "app/Frmkonverter.h"

#include "app/about.h"
#include "conversion/BatchProgress.h"
#include "conversion/widgets/QueueController.h"
#include "platform/Paths.h"
#include "settings/Settings.h"
#include "settings/widgets/OptionsController.h"
#include "ui/Application.h"
#include "update/widgets/VersionController.h"
#include "videolist/widgets/FrKezelorekord.h"
#include "videolist/widgets/VideoListController.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>

namespace orv {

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

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/background.png")));

    m_videoList = std::make_unique<VideoListController>(
        VideoListControls{ScrollBox1, ScrollBox1Contents, Image1, PnAlso, Konvertal, this},
        m_records, m_runner, ExeDir, SelectedRecord);
    // The queue shows its records through the list, the batch looking on.
    m_batch = std::make_unique<BatchProgress>(*m_videoList, m_records);
    m_queue = std::make_unique<QueueController>(
        QueueControls{CmbVideoBeallitas, vbr, CbFps, bitrate, sample, CbSampler, CbDaeabol,
                      RbKonvertaltMappa, TeMyVideoDir, Konvertal},
        m_records, *m_batch, m_runner, ExeDir, SelectedRecord);
    m_queue->stepBegun = [this] { m_batch->StepBegun(); };
    m_queue->stepEnded = [this](bool goesOn) { m_batch->StepEnded(goesOn); };
    m_options = std::make_unique<OptionsController>(
        OptionControls{CmbVideoBeallitas, CbFps, vbr, bitrate, sample, CbDaeabol, CbSampler,
                       RbKonvertaltMappa, TeMyVideoDir, this},
        [this] { BuildCommandTemplates(); });
    m_version = std::make_unique<VersionController>(this);

    m_videoList->buttonClicked = [this](QObject* sender) { PanelClick(sender); };
    m_videoList->convertStep = [this] { KonvertalClick(); };
    m_videoList->importDone = [this] { BuildCommandTemplates(); };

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
    connect(Konvertal, &QToolButton::clicked, this, Guarded([this] {
                m_batch->BatchRequested();
                KonvertalClick();
            }));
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

// --- start-up and leaving ---------------------------------------------------

void TFrmkonverter_f::FormCreate() {
    m_version->CheckAtStartup();
    m_records.FrameCounter = 0;
    FillCodecPresets();
    m_options->FillGeneratedLists();
    ExeDir = ExtractFilePath(Application::instance().ExeName());
    m_options->RestoreSettings();
}

void TFrmkonverter_f::BringForward() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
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

// --- options ------------------------------------------------------------------

void TFrmkonverter_f::CmbVideoBeallitasChange() {
    m_options->ListChanged(CmbVideoBeallitas, keys::Preset);
}

void TFrmkonverter_f::CbFpsChange() {
    m_options->ListChanged(CbFps, keys::FrameRate);
}

void TFrmkonverter_f::vbrChange() {
    m_options->ListChanged(vbr, keys::VideoBitrate);
}

void TFrmkonverter_f::bitrateChange() {
    m_options->ListChanged(bitrate, keys::AudioBitrate);
}

void TFrmkonverter_f::sampleChange() {
    m_options->ListChanged(sample, keys::SampleRate);
}

void TFrmkonverter_f::CbDaeabolChange() {
    m_options->ListChanged(CbDaeabol, keys::MaxFileSize);
}

void TFrmkonverter_f::CbSamplerChange() {
    m_options->ListChanged(CbSampler, keys::FrameSize);
}

void TFrmkonverter_f::RbKonvertaltMappaClick() {
    m_options->OutputChoiceClicked();
}

void TFrmkonverter_f::TeMyVideoDirChange() {
    m_options->OutputFolderChanged();
}

void TFrmkonverter_f::Button5Click() {
    m_options->PickOutputFolder();
}

// --- presets and templates ----------------------------------------------------

void TFrmkonverter_f::FillCodecPresets() {
    m_queue->FillCodecPresets();
}

const TVideoAudioCodecs& TFrmkonverter_f::ChosenPreset() const {
    return m_queue->ChosenPreset();
}

void TFrmkonverter_f::BuildCommandTemplates() {
    m_queue->BuildCommandTemplates();
}

// --- the video list -------------------------------------------------------------

void TFrmkonverter_f::ToolButton1Click() {
    m_videoList->Import();
}

void TFrmkonverter_f::ImportFiles(const QStringList& files) {
    m_videoList->ImportFiles(files);
}

void TFrmkonverter_f::ListabaPakol(const TVideoReszletek& details) {
    m_videoList->Add(details);
}

void TFrmkonverter_f::PanelClick(QObject* sender) {
    m_videoList->ButtonPressed(sender);
}

QList<TFrKezelorekordF*> TFrmkonverter_f::Records() const {
    return m_videoList->Rows();
}

bool TFrmkonverter_f::BackgroundInList() const {
    return m_videoList->BackgroundInList();
}

// --- the conversion queue ---------------------------------------------------------

void TFrmkonverter_f::KonvertalClick() {
    m_queue->ConvertStep();
}

void TFrmkonverter_f::ToolButton2Click() {
    m_queue->Abort();
}

void TFrmkonverter_f::SetRecordButtonsEnabled(bool enabled) {
    m_queue->SetRecordButtonsEnabled(enabled);
}

// --- the version check --------------------------------------------------------------

void TFrmkonverter_f::ToolButton5Click() {
    m_version->CheckOnRequest();
}

} // namespace orv
