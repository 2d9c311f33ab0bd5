#pragma once
// One row of the video list: the view of one record (records/VideoRecord).
// It shows the record's details, the encoder's or player's latest output, a
// busy bar, the result picture, three buttons, and the panel the preview
// draws into. Everything it shows comes from its record, so the list can
// give a row to another record (Bind) as the list scrolls; what the list's
// rules read lives in the record, not here.
#include "records/VideoRecord.h"
#include "ui_FrKezelorekord.h"

#include <QFrame>
#include <QList>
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
    // row of its own, outside any list). The row takes the record's name and
    // shows what the record holds.
    void Bind(VideoRecord* record, int index);
    VideoRecord& Record() { return *m_record; }
    const VideoRecord& Record() const { return *m_record; }
    int RecordIndex() const { return m_index; }

    QTimer* Timer1 = nullptr;

    // Whether the controls exist yet, and building them now.
    bool UiBuilt() const { return Panel1 != nullptr; }
    void EnsureUi();

    // Show the record's details, log, buttons, picture and busy bar.
    void Refresh();

    // The controls Tab stops at, in the order they stand: the details, the
    // output, the three buttons (none while the controls are not built).
    QList<QWidget*> FocusableControls() const;

    // The three buttons, enabled or not (kept in the record); they are
    // painted with the next paint.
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

    // Show the record's log text; after a run, from its end.
    void ShowLog();

    // One step counter shared by every frame's animation; never reset.
    static int BusyTick;
    // One step of the counter, as a frame's timer takes it.
    static void AdvanceBusyTick();

signals:
    // One of the three buttons was clicked.
    void buttonClicked(QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();
    void showDetails();
    void showResultPicture();
    void showLogEnd();

    VideoRecord m_unbound; // the record of a row outside any list
    VideoRecord* m_record = &m_unbound;
    int m_index = -1;
    static int s_lastTickShown; // what the animation showed last, on any row
};

} // namespace orv
