#pragma once
// The main window: toolbar, option pages and the video list. It holds the
// records, the runner and one controller per subsystem, and wires the
// controls' signals to the controllers; it has no handlers of its own.
#include "platform/ProgramContext.h"
#include "records/RecordList.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QSocketNotifier;

namespace Ui {
class TFrmkonverter_f;
class OptionPage;
} // namespace Ui

namespace orv {

namespace ui {
struct DialogService;
}

class Application;
class BatchProgress;
class EarlyVersionFetch;
class ListKeeper;
class MediaLook;
class ChildJobs;
class NativeWindowGone;
class OptionsController;
class QueueController;
class TFrKezelorekordF;
class VersionController;
class VideoListController;

class TFrmkonverter_f : public QMainWindow {
    Q_OBJECT
public:
    // The window of the program the context names: its settings, its
    // outside programs and its version check. Its boxes and dialogs, and
    // those of every part it makes, are the dialog service's; a leave is
    // asked of the application object. Both outlive the window. The
    // start-up version check takes the text of `versionFetch` when one was
    // begun there, else it fetches now.
    TFrmkonverter_f(ProgramContext program, Application& application,
                    const ui::DialogService& dialogs, EarlyVersionFetch* versionFetch = nullptr,
                    QWidget* parent = nullptr);
    ~TFrmkonverter_f() override;

    // The records in list order (removed ones included).
    RecordList& VideoRecords() { return m_records; }
    // The record frame of a record, by its place in list order: the row
    // showing it, or a row given to it now (out of view it stays hidden);
    // null when there is no such record.
    TFrKezelorekordF* RecordFrame(int index);
    // The rows in the list's visible area, from the top down.
    QList<TFrKezelorekordF*> RowsInView() const;

    // The program's title and its request to end.
    Application& App() { return m_application; }
    // How the window asks the user.
    const ui::DialogService& Dialogs() const { return m_dialogs; }
    // Every child the window runs: encoder, probe, player.
    ChildJobs& Children() { return *m_children; }
    QueueController& Queue() { return *m_queue; }
    VideoListController& VideoList() { return *m_videoList; }
    // The batch of the toolbar's convert button, as it goes on and ends.
    BatchProgress& Batch() { return *m_batch; }
    // The list kept on disk for the next start.
    ListKeeper& Keeper() { return *m_keeper; }

    // Every child is stopped and its step finished first. A normal leave
    // (the toolbar, the window's close) removes the kept list; a leave the
    // program was made to take (a signal, the session's end, the display
    // gone) keeps it for the next start.
    void LeaveProgram(bool keepList = false);
    // Import these files as a choice in the import dialog (the command line,
    // a later start of the program).
    void ImportFiles(const QStringList& files);
    // Shown (no longer minimised), above the other windows, and active.
    void BringForward();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildOptionPage();
    void connectToolbar();
    void connectOptions();
    // The start-up check, the lists' entries, the options as stored.
    void start();
    void updateConvertButton();

    // The window's controls, as its layout and the option page's make them.
    std::unique_ptr<Ui::TFrmkonverter_f> m_ui;
    std::unique_ptr<Ui::OptionPage> m_page;
    const ProgramContext m_program;
    Application& m_application;
    const ui::DialogService& m_dialogs;
    // Folder of the executable, with its trailing delimiter: the encoder,
    // the probe and the player are started from there.
    const QString m_exeDir;
    // The list's background picture; it leaves the list while converting.
    QLabel* m_background = nullptr;

    std::unique_ptr<ChildJobs> m_children;
    RecordList m_records;
    std::unique_ptr<VideoListController> m_videoList;
    std::unique_ptr<BatchProgress> m_batch;
    std::unique_ptr<QueueController> m_queue;
    std::unique_ptr<MediaLook> m_look; // files from outside the probe reads
    std::unique_ptr<OptionsController> m_options;
    std::unique_ptr<VersionController> m_version;
    std::unique_ptr<ListKeeper> m_keeper;
    // Leaving as on a close when another client destroys the window.
    std::unique_ptr<NativeWindowGone> m_windowGone;
    QSocketNotifier* m_stopSignals = nullptr; // SIGTERM, SIGHUP, SIGINT: leave
};

} // namespace orv
