#pragma once
// The video list behind the main window's scroll box: the import, the rows
// (one per record, in the screen order of the record list), the record
// buttons with the embedded preview, and the background picture. It shows
// the records to the conversion queue through RecordViews.
#include "records/RecordViews.h"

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

class RecordList;
class Runner;
class TFrKezelorekordF;
struct TVideoReszletek;

// The controls the list works with.
struct VideoListControls {
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* ScrollBox1Contents = nullptr;
    QLabel* Image1 = nullptr;  // the list's background picture
    QWidget* PnAlso = nullptr; // where the picture goes while it is out of the list
    QAbstractButton* Konvertal = nullptr;
    QWidget* dialogParent = nullptr;
};

class VideoListController : public QObject, public RecordViews {
public:
    // exeDir and selectedRecord belong to the main window and outlive this.
    VideoListController(const VideoListControls& controls, RecordList& records, Runner& runner,
                        const QString& exeDir, QString& selectedRecord);

    // Wired by the main window: the handler of every record button, the
    // conversion step a record's own button runs, and what follows an import.
    std::function<void(QObject* sender)> buttonClicked;
    std::function<void()> convertStep;
    std::function<void()> importDone;

    // The file dialog; a confirmed choice is imported as ImportFiles does.
    void Import();
    // One record per file of the list that exists, in the list's order (an
    // empty name or a missing file is skipped), then importDone once. The
    // dialog's choice, the command line, the files of a later start of the
    // program and files dropped on the list all come through here.
    void ImportFiles(const QStringList& files);
    // One record and its row from the import's details.
    void Add(const TVideoReszletek& details);
    // A record button was pressed: remove, convert alone, or preview.
    void ButtonPressed(QObject* sender);

    // The rows in list order (removed ones included).
    QList<TFrKezelorekordF*> Rows() const;
    bool BackgroundInList() const;

    // RecordViews
    void PrepareRow(int index) override;
    void SetRowButtonsEnabled(bool enabled) override;
    void StartProgress(int index) override;
    void KeszProgress(int index) override;
    std::unique_ptr<OutputControl> RowOutput(int index) override;
    void AppendRowLine(int index, const QString& line) override;
    void ShowResultPicture(int index, bool success) override;
    void ShowBackgroundInList(bool inList) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dragEvent(QEvent* event);
    TFrKezelorekordF* row(int index) const;
    void preview(TFrKezelorekordF* frame);
    void scheduleRowControls();
    void buildRowsInView();

    VideoListControls m_controls;
    RecordList& m_records;
    Runner& m_runner;
    const QString& m_exeDir;
    QString& m_selectedRecord;
    std::vector<TFrKezelorekordF*> m_rows; // by record index
    QTimer m_rowBuilder;                   // gives the rows in view their controls
};

} // namespace orv
