#pragma once
// One row of the video list, and the record of one video: its source, its
// command template, whether it still waits for conversion, the encoder's or
// player's latest output, a busy bar, and the panel the preview draws into.
#include "ui_FrKezelorekord.h"

#include <QFrame>
#include <QString>

class QTimer;

namespace orv {

// A video's details as the import gathers them.
struct TVideoReszletek {
    QString FileName;
    QString FullPath;
    QString SizeText;
};

class TFrKezelorekordF : public QFrame, public Ui::TFrKezelorekordF {
    Q_OBJECT
public:
    explicit TFrKezelorekordF(QWidget* parent = nullptr);

    QString SourcePath;
    QString CommandTemplate;
    bool Converted = false;
    QTimer* Timer1 = nullptr;

    // The busy bar: StartProgress sets it to 0 and starts the animation,
    // KeszProgress sets it to 0 and stops it.
    void StartProgress();
    void KeszProgress();
    void Timer1Timer();

    // The picture shown after a conversion: success, or failure when the
    // encoder did not end by itself with exit code 0.
    void ShowResultPicture(bool success);
    // Which picture the last conversion left (meaningful while Image1 shows).
    bool ShowsSuccess = false;

    // Removed records stay in the list, hidden.
    bool Removed() const { return isHidden(); }

    // One step counter shared by every frame's animation; never reset.
    static int BusyTick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();
};

} // namespace orv
