#include "app/Frmkonverter.h"

#include "app/ListKeeper.h"
#include "app/about.h"
#include "conversion/BatchProgress.h"
#include "conversion/MediaLook.h"
#include "conversion/QueueController.h"
#include "platform/StopSignals.h"
#include "process/ChildJobs.h"
#include "settings/Settings.h"
#include "settings/widgets/OptionsController.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/KeyboardHelp.h"
#include "ui/NativeWindowGone.h"
#include "ui/StretchedPicture.h"
#include "ui/TwoDensities.h"
#include "ui_Frmkonverter.h"
#include "ui_OptionPage.h"
#include "update/widgets/VersionController.h"
#include "videolist/widgets/FrKezelorekord.h"
#include "videolist/widgets/ListImport.h"
#include "videolist/widgets/RowPool.h"
#include "videolist/widgets/VideoListController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QShortcut>
#include <QSocketNotifier>

#include <array>
#include <future>
#include <utility>

namespace orv {

TFrmkonverter_f::TFrmkonverter_f(ProgramContext program, Application& application,
                                 const ui::DialogService& dialogs, EarlyVersionFetch* versionFetch,
                                 QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TFrmkonverter_f>()),
      m_page(std::make_unique<Ui::OptionPage>()), m_program(std::move(program)),
      m_application(application), m_dialogs(dialogs), m_exeDir(m_program.ExeDir()),
      m_children(std::make_unique<ChildJobs>()) {
    // The pictures are decoded on threads of their own while the controls
    // are being made: the list's background, and the six toolbar images
    // (16 x 16, the size they are shown at, and 32 x 32 for dense screens).
    m_background = new StretchedPicture(QStringLiteral(":/images/background.png"));
    m_background->setObjectName(QStringLiteral("Image1"));
    auto toolbarImages = std::async(std::launch::async, [] {
        std::array<TwoDensityImage, 6> images;
        for (std::size_t i = 0; i < images.size(); ++i)
            images[i] = ReadTwoDensities(QStringLiteral(":/images/toolbar%1.png").arg(i));
        return images;
    });

    m_ui->setupUi(this);
    buildOptionPage();
    m_ui->RbKonvertaltMappa->SetItems(
        {QStringLiteral("Cél mappa ugyan az mint a  forrás"), QStringLiteral("következő mappa:")});
    m_ui->RbKonvertaltMappa->SetItemIndex(0);

    const std::array<TwoDensityImage, 6> images = toolbarImages.get();
    auto icon = [&images](std::size_t i) { return IconOf(images[i]); };
    m_ui->ToolButton1->setIcon(icon(0));
    m_ui->Konvertal->setIcon(icon(1));
    m_ui->ToolButton2->setIcon(icon(2));
    m_ui->ToolButton3->setIcon(icon(3));
    m_ui->ToolButton5->setIcon(icon(5));
    m_ui->ToolButton4->setIcon(icon(4));

    m_videoList = std::make_unique<VideoListController>(
        VideoListControls{m_ui->ScrollBox1, m_ui->ScrollBox1Contents, m_background, m_ui->PnAlso,
                          this},
        m_records, *m_children, m_exeDir, m_dialogs);
    // The queue changes the records, the list shows them, the batch looks on.
    m_queue = std::make_unique<QueueController>(m_records, *m_children, m_exeDir,
                                                [this] { return m_options->Current(); });
    connect(m_queue.get(), &QueueController::backgroundWanted, this,
            [this](bool inList) { m_videoList->ShowBackgroundInList(inList); });
    m_batch = std::make_unique<BatchProgress>(m_records);
    connect(m_queue.get(), &QueueController::recordStarted, this,
            [this](int index) { m_batch->RecordStarted(index); });
    connect(m_queue.get(), &QueueController::recordProgress, this,
            [this](int index, double fraction) { m_batch->RecordProgress(index, fraction); });
    connect(m_queue.get(), &QueueController::recordEnded, this,
            [this](int index, bool success) { m_batch->RecordEnded(index, success); });
    connect(m_queue.get(), &QueueController::batchEnded, this, [this] { m_batch->StepsEnded(); });
    // A step that finds no preset: the user is told, and nothing stays locked.
    connect(m_queue.get(), &QueueController::presetMissing, this,
            [this] { m_dialogs.ShowMessage(QStringLiteral("Videó kodek nem lett kiválasztva")); });
    connect(m_queue.get(), &QueueController::presetUnusable, this,
            [this](const QString& error) { ShowException(m_dialogs, error); });
    // The toolbar's convert button rests while a child runs that a press
    // would stop: a conversion's, or a preview's.
    connect(m_children.get(), &ChildJobs::changed, this, [this] { updateConvertButton(); });
    m_options = std::make_unique<OptionsController>(
        OptionControls{m_page->CmbVideoBeallitas, m_page->CbFps, m_page->vbr, m_page->bitrate,
                       m_page->sample, m_page->CbDaeabol, m_page->CbSampler,
                       m_ui->RbKonvertaltMappa, m_ui->TeMyVideoDir, m_page->CbEgyszerre, this},
        m_program, m_dialogs, [this] { m_queue->BuildCommandTemplates(); });
    m_version = std::make_unique<VersionController>(this, m_program, m_dialogs, versionFetch);

    connect(m_videoList.get(), &VideoListController::convertRequested, this,
            [this](int index) { m_queue->ConvertRecord(index); });
    connect(m_videoList.get(), &VideoListController::pauseRequested, this, [this](int, bool pause) {
        RunGuarded(m_dialogs, [&] {
            if (pause)
                m_queue->Pause();
            else
                m_queue->Resume();
        });
    });
    connect(&m_videoList->Import(), &ListImport::imported, this,
            [this] { m_queue->BuildCommandTemplates(); });
    // Files from outside of a kind the names do not tell: the probe decides.
    m_look = std::make_unique<MediaLook>(*m_children, m_exeDir);
    m_videoList->Import().SetSecondLook(
        [this](const QStringList& paths, std::function<void(const QStringList&)> answer) {
            m_look->Look(paths, [this, answer = std::move(answer)](const QStringList& readable) {
                RunGuarded(m_dialogs, [&] { answer(readable); });
            });
        });

    connectToolbar();
    connectOptions();
    m_keeper = std::make_unique<ListKeeper>(m_records, m_videoList->Import(), ListState(m_program),
                                            m_application, m_dialogs);
    m_windowGone = std::make_unique<NativeWindowGone>(
        this, Guarded(m_dialogs, [this] { LeaveProgram(true); }));
    // Asked to end by a signal (a logout, a shutdown): the same leave.
    if (const int fd = StopSignalsFd(); fd >= 0) {
        m_stopSignals = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_stopSignals, &QSocketNotifier::activated, this, Guarded(m_dialogs, [this] {
                    if (TakeStopSignals())
                        LeaveProgram(true);
                }));
    }

    RunGuarded(m_dialogs, [this] { start(); });
}

TFrmkonverter_f::~TFrmkonverter_f() {
    // Nothing this window started may outlive it: every child is killed and
    // reaped before the steps and previews that ran them go.
    m_children->StopAllNow();
}

void TFrmkonverter_f::updateConvertButton() {
    m_ui->Konvertal->setEnabled(!m_children->Interrupts());
}

// The option page's controls are made inside the page, which is already in
// the window: made apart and added afterwards, each would be styled twice,
// and each list would build its drop-down list on the way. Then the Tab key
// takes them where the page stands, not after the rest of the window.
void TFrmkonverter_f::buildOptionPage() {
    m_page->setupUi(m_ui->TabSheet1);
    QWidget* previous = m_ui->TabSheet1->previousInFocusChain();
    while (previous != this && previous->focusPolicy() == Qt::NoFocus)
        previous = previous->previousInFocusChain();
    for (QWidget* list :
         {m_page->CmbVideoBeallitas, m_page->CbFps, m_page->vbr, m_page->bitrate, m_page->sample,
          m_page->CbSampler, m_page->CbDaeabol, m_page->CbEgyszerre}) {
        QWidget::setTabOrder(previous, list);
        previous = list;
    }
}

void TFrmkonverter_f::connectToolbar() {
    connect(m_ui->ToolButton1, &QToolButton::clicked, this, Guarded(m_dialogs, [this] {
                // What is chosen in the dialog joins a batch that runs
                // meanwhile, also one whose last step ends before it closes.
                struct DialogOpen {
                    QueueController& queue;
                    explicit DialogOpen(QueueController& q) : queue(q) { queue.ImportDialog(true); }
                    ~DialogOpen() { queue.ImportDialog(false); }
                } open(*m_queue);
                m_videoList->Import().Import();
            }));
    connect(m_ui->Konvertal, &QToolButton::clicked, this, Guarded(m_dialogs, [this] {
                m_batch->BatchRequested(m_queue->StepRunning());
                m_queue->ConvertStep();
            }));
    connect(m_ui->ToolButton2, &QToolButton::clicked, this,
            Guarded(m_dialogs, [this] { m_queue->Abort(); }));
    connect(m_ui->ToolButton3, &QToolButton::clicked, this,
            Guarded(m_dialogs, [this] { AboutWindowOf(this).exec(); }));
    connect(m_ui->ToolButton5, &QToolButton::clicked, this,
            Guarded(m_dialogs, [this] { m_version->CheckOnRequest(); }));
    connect(m_ui->ToolButton4, &QToolButton::clicked, this,
            Guarded(m_dialogs, [this] { LeaveProgram(); }));
    // The keyboard: Enter presses a focused toolbar button as Space does;
    // Ctrl+O imports and Ctrl+Q leaves, as the buttons do.
    for (QToolButton* button : {m_ui->ToolButton1, m_ui->Konvertal, m_ui->ToolButton2,
                                m_ui->ToolButton3, m_ui->ToolButton5, m_ui->ToolButton4})
        KeyStandIn::EnterClicks(button);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated,
            m_ui->ToolButton1, &QToolButton::click);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated,
            m_ui->ToolButton4, &QToolButton::click);
    // Ctrl+P pauses the conversion under way, and continues it again.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated, this,
            Guarded(m_dialogs, [this] {
                if (m_queue->Paused())
                    m_queue->Resume();
                else
                    m_queue->Pause();
            }));
}

void TFrmkonverter_f::connectOptions() {
    // Lists react only to a choice the user makes; each stores its index
    // under its own key.
    const std::pair<QComboBox*, const char*> lists[] = {
        {m_page->CmbVideoBeallitas, keys::Preset}, {m_page->CbFps, keys::FrameRate},
        {m_page->vbr, keys::VideoBitrate},         {m_page->bitrate, keys::AudioBitrate},
        {m_page->sample, keys::SampleRate},        {m_page->CbDaeabol, keys::MaxFileSize},
        {m_page->CbSampler, keys::FrameSize},      {m_page->CbEgyszerre, keys::AtOnce},
    };
    for (const auto& [list, key] : lists)
        connect(list, &QComboBox::activated, this,
                Guarded(m_dialogs,
                        [this, list = list, key = key] { m_options->ListChanged(list, key); }));
    connect(m_ui->RbKonvertaltMappa, &RadioGroup::clicked, this,
            Guarded(m_dialogs, [this] { m_options->OutputChoiceClicked(); }));
    connect(m_ui->TeMyVideoDir, &QLineEdit::textChanged, this,
            Guarded(m_dialogs, [this] { m_options->OutputFolderChanged(); }));
    connect(m_ui->Button5, &QPushButton::clicked, this,
            Guarded(m_dialogs, [this] { m_options->PickOutputFolder(); }));
}

// --- start-up and leaving ---------------------------------------------------

void TFrmkonverter_f::start() {
    m_version->CheckAtStartup();
    m_videoList->Rows().RestartFrameNames();
    // The presets follow the list's first entry, "Kodek beállítás", in
    // their order: an entry's index is its preset's id.
    for (const CodecPreset& preset : CodecPresets())
        m_page->CmbVideoBeallitas->addItem(preset.label);
    m_options->FillGeneratedLists();
    m_options->RestoreSettings();
}

void TFrmkonverter_f::BringForward() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TFrmkonverter_f::LeaveProgram(bool keepList) {
    // Ending first: a step that hears of its child's end starts no other.
    m_application.Terminate(this);
    m_queue->Leave();
    m_children->FinishAllNow();
    if (keepList)
        m_keeper->Flush();
    else
        m_keeper->Forget();
}

void TFrmkonverter_f::closeEvent(QCloseEvent* event) {
    // A close that comes with the session's end keeps the list; the close
    // that follows a leave (the window goes as the program ends) is no
    // second leave.
    if (!m_application.Terminated())
        RunGuarded(m_dialogs, [this] { LeaveProgram(qApp->isSavingSession()); });
    event->accept();
}

// --- the video list -------------------------------------------------------------

void TFrmkonverter_f::ImportFiles(const QStringList& files) {
    m_videoList->Import().ImportFiles(files);
}

TFrKezelorekordF* TFrmkonverter_f::RecordFrame(int index) {
    return m_videoList->Frame(index);
}

QList<TFrKezelorekordF*> TFrmkonverter_f::RowsInView() const {
    return m_videoList->RowsInView();
}

} // namespace orv
