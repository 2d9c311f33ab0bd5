#pragma once
// The video list behind the main window's scroll box: the import, the rows
// that show the records (in the screen order of the record list), the record
// buttons with the embedded preview, and the background picture. It shows
// the records to the conversion queue through RecordViews.
//
// Only the records in view and a short way around them have a row (a record
// frame); rows are given to other records as the list scrolls (RowSlots), and
// the scroll bar's range follows the number of shown records. Everything a
// row shows is kept in its record, so a record without a row loses nothing.
#include "records/RecordViews.h"
#include "videolist/RowSlots.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QWidget;

namespace orv {

class ChildJobs;
class RecordList;
class TFrKezelorekordF;
struct RunEnd;
struct TVideoReszletek;
struct VideoRecord;

// The controls the list works with.
struct VideoListControls {
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* ScrollBox1Contents = nullptr; // holds the rows, over the list's visible area
    QLabel* Image1 = nullptr;              // the list's background picture
    QWidget* PnAlso = nullptr;             // where the picture goes while it is out of the list
    QWidget* dialogParent = nullptr;
};

class VideoListController : public QObject, public RecordViews {
public:
    // exeDir belongs to the main window and outlives this.
    VideoListController(const VideoListControls& controls, RecordList& records, ChildJobs& jobs,
                        const QString& exeDir);
    ~VideoListController() override;

    // Wired by the main window: the handler of every record button, the
    // conversion of one record its own button asks for (by the record's
    // name), and what follows an import.
    std::function<void(QObject* sender)> buttonClicked;
    std::function<void(const QString& record)> convertRecord;
    std::function<void()> importDone;
    // Show a converted file in its folder (a row's context menu); null when
    // no file manager can.
    std::function<void(const QString& file)> showInFolder;

    // The file dialog; a confirmed choice is imported as ImportFiles does,
    // whatever its files are called (the dialog's filter chose them).
    void Import();
    // One record per file of the list that exists and is a video or sound
    // file (IsImportableFile), in the list's order (an empty name, a missing
    // file or another kind of file is skipped), then importDone once. The
    // command line, the files of a later start of the program and files
    // dropped on the list all come through here.
    void ImportFiles(const QStringList& files);
    // One record from the import's details; its row comes with the next
    // placing of the rows.
    void Add(const TVideoReszletek& details);
    // A record button was pressed: remove, convert alone, or preview.
    void ButtonPressed(QObject* sender);

    // The frame of record `index`: the row showing it, or a row given to it
    // now (hidden while the record is out of view). The row stays the
    // record's until the list needs it for a record coming into view.
    TFrKezelorekordF* Frame(int index);
    // The row showing the record now; null when it has none.
    TFrKezelorekordF* BoundFrame(int index) const;
    // The rows placed in the list's visible area, from the top down.
    QList<TFrKezelorekordF*> RowsInView() const;
    // Rows made so far (in view or not).
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    // Give the rows in view their records and places now.
    void PlaceRows();
    bool BackgroundInList() const;

    // RecordViews
    void SetRowButtonsEnabled(bool enabled) override;
    void StartProgress(int index) override;
    void KeszProgress(int index) override;
    std::unique_ptr<OutputControl> RowOutput(int index) override;
    void FinishRowLog(int index, const QString& line) override;
    void ShowResultPicture(int index, bool success) override;
    void AnnounceResult(int index, bool success, const QString& reason) override;
    void ShowBackgroundInList(bool inList) override;

    // How far beyond the visible area rows are kept placed, and how many rows
    // out of view keep their records.
    static constexpr int kMarginRows = 2;
    static constexpr int kSpareRows = 16;
    // How long one placing may spend making new rows.
    static constexpr int kMakingSliceMs = 4;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void importPaths(const QStringList& files, bool fromOutside);
    TFrKezelorekordF* frameOfSlot(int slot);
    void bind(TFrKezelorekordF* frame, int index);
    void releaseFocus(TFrKezelorekordF* frame);
    void showFocusedRow(QWidget* focused);
    void orderFocusChain();
    bool dragEvent(QEvent* event);
    void preview(TFrKezelorekordF* frame);
    void previewEnded(const RunEnd& end, const QString& program);
    void setPreviewPlaying(int index, bool playing);
    void rowMenu(TFrKezelorekordF* frame, const QPoint& at);
    void schedulePlacing();
    void busyTick();

    VideoListControls m_controls;
    RecordList& m_records;
    ChildJobs& m_jobs;
    const QString& m_exeDir;
    int m_previewIndex = -1;                     // the record a preview plays for
    std::unique_ptr<OutputControl> m_previewLog; // where the player's output goes
    RowSlots m_slots{kSpareRows};
    std::vector<TFrKezelorekordF*> m_frames; // by slot
    QTimer m_placer;                         // places the rows after a change
    QTimer m_busyTicker;                     // counts on while a busy record has no row to count
    bool m_placing = false;
};

} // namespace orv
