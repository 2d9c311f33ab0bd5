#pragma once
// One row of the video list: the view of one record (records/VideoRecord).
// It shows the record's details, the encoder's or player's latest output, a
// busy bar, the result picture, three buttons, and the panel the preview
// draws into. What the list's rules read lives in the record, not here.
//
// A row's controls are many and costly, and a list may hold thousands of
// rows of which a handful are in view: the import makes its rows with their
// controls still to come, and they are built when the row comes into view or
// when the program first works with them (EnsureUi), from the record.
#include "records/VideoRecord.h"
#include "ui_FrKezelorekord.h"

#include <QFrame>
#include <QString>

class QPushButton;
class QTimer;

namespace orv {

class TFrKezelorekordF : public QFrame, public Ui::TFrKezelorekordF {
    Q_OBJECT
public:
    enum class Controls { Now, Later };
    explicit TFrKezelorekordF(QWidget* parent = nullptr, Controls controls = Controls::Now);

    // The record this row shows, and its place in the list order (-1 for a
    // row of its own, outside any list).
    void Bind(VideoRecord* record, int index);
    VideoRecord& Record() { return *m_record; }
    const VideoRecord& Record() const { return *m_record; }
    int RecordIndex() const { return m_index; }

    QTimer* Timer1 = nullptr;

    // Whether the controls exist yet, and building them now.
    bool UiBuilt() const { return Panel1 != nullptr; }
    void EnsureUi();

    // Show the record's details, buttons, picture and whether it is removed.
    void Refresh();

    // The three buttons, enabled or not (kept in the record until they exist).
    void SetButtonsEnabled(bool enabled);

    // The busy bar: StartProgress sets it to 0 and starts the animation,
    // KeszProgress sets it to 0 and stops it.
    void StartProgress();
    void KeszProgress();
    void Timer1Timer();

    // The picture shown after a conversion: success, or failure when the
    // encoder did not end by itself with exit code 0.
    void ShowResultPicture(bool success);
    // Hide the picture again, before the record is converted once more.
    void HideResultPicture();

    // Keep what the memo shows in the record, after a line was added to it.
    void KeepLogText();

    // One step counter shared by every frame's animation; never reset.
    static int BusyTick;

signals:
    // One of the three buttons was clicked.
    void buttonClicked(QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();
    void showDetails();
    void showResultPicture();

    VideoRecord m_unbound; // the record of a row outside any list
    VideoRecord* m_record = &m_unbound;
    int m_index = -1;
};

} // namespace orv
