#pragma once
// The video list behind the main window's scroll box. It puts together the
// import (ListImport), the rows around the view (RowPool), the preview
// (PreviewPlayer) and the busy bars' animation (BusyTicker), shows every
// change of the records on the row that shows the record, and carries out
// what the user asks of a row: remove it, convert it alone, preview it, or
// show its converted file. It also places the list's background picture.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QPoint;
class QScrollArea;
class QWidget;

namespace orv {

class BusyTicker;
class ChildJobs;
class ListImport;
class PreviewPlayer;
class RecordList;
class RowPool;
class TFrKezelorekordF;
enum class RecordChange;
namespace ui {
struct DialogService;
}

// The controls the list works with.
struct VideoListControls {
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* ScrollBox1Contents = nullptr; // holds the rows, over the list's visible area
    QLabel* Image1 = nullptr;              // the list's background picture
    QWidget* PnAlso = nullptr;             // where the picture goes while it is out of the list
    QWidget* dialogParent = nullptr;
};

class VideoListController : public QObject {
    Q_OBJECT
public:
    // exeDir and the dialog service belong to the main window and outlive
    // this.
    VideoListController(const VideoListControls& controls, RecordList& records, ChildJobs& jobs,
                        const QString& exeDir, const ui::DialogService& dialogs);
    ~VideoListController() override;

    // Show a converted file in its folder (a row's context menu); null when
    // no file manager can.
    std::function<void(const QString& file)> showInFolder;

    // Where videos come in: the dialog, files from outside, drops.
    ListImport& Import() { return *m_import; }
    // The rows around the view.
    RowPool& Rows() { return *m_rows; }

    // The frame of record `index` (RowPool::Frame).
    TFrKezelorekordF* Frame(int index);
    QList<TFrKezelorekordF*> RowsInView() const;

    // The list's background picture in the list, or out of it.
    void ShowBackgroundInList(bool inList);
    bool BackgroundInList() const;

signals:
    // A record's own button asks for its conversion alone.
    void convertRequested(int index);
    // A converting record's context menu asks to pause (true) or resume its
    // conversion.
    void pauseRequested(int index, bool pause);
    // A row said something the window's status line says too: a preview
    // the platform cannot show ("alma.avi: Nincs előnézet: …").
    void notice(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectRow(TFrKezelorekordF* row);
    void recordChanged(int index, RecordChange what);
    void repaintLocked();
    void announce(int index);
    void rowMenu(TFrKezelorekordF* row, const QPoint& at);

    VideoListControls m_controls;
    RecordList& m_records;
    const ui::DialogService& m_dialogs;
    std::unique_ptr<BusyTicker> m_ticker;
    std::unique_ptr<RowPool> m_rows;
    std::unique_ptr<ListImport> m_import;
    std::unique_ptr<PreviewPlayer> m_preview;
    bool m_menuByKey = false; // the row's menu was asked for from the keyboard
};

} // namespace orv
