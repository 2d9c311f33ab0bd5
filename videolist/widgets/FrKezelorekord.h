#pragma once
// One row of the video list, and the record of one video: its source, its
// command template, whether it still waits for conversion, the encoder's or
// player's latest output, a busy bar, and the panel the preview draws into.
//
// A row's controls are many and costly, and a list may hold thousands of
// rows of which a handful are in view: the import makes its rows with their
// controls still to come, and they are built when the row comes into view or
// when the program first works with them (EnsureUi). Until then the row keeps
// what it will show.
#include "ui_FrKezelorekord.h"

#include <QFrame>
#include <QString>

class QPushButton;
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
    enum class Controls { Now, Later };
    explicit TFrKezelorekordF(QWidget* parent = nullptr, Controls controls = Controls::Now);

    QString SourcePath;
    QString CommandTemplate;
    bool Converted = false;
    QTimer* Timer1 = nullptr;

    // Whether the controls exist yet, and building them now.
    bool UiBuilt() const { return Panel1 != nullptr; }
    void EnsureUi();

    // The one row of the name, path and size list.
    void SetDetails(const TVideoReszletek& details);
    // The three buttons, enabled or not (kept until they exist).
    void SetButtonsEnabled(bool enabled);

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

    // Removed records stay in the list, hidden on purpose (a row not yet
    // shown with its list is not removed).
    bool Removed() const {
        return testAttribute(Qt::WA_WState_Hidden) && testAttribute(Qt::WA_WState_ExplicitShowHide);
    }

    // One step counter shared by every frame's animation; never reset.
    static int BusyTick;

signals:
    // One of the three buttons was clicked.
    void buttonClicked(QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();

    TVideoReszletek m_details;
    bool m_hasDetails = false;
    bool m_buttonsEnabled = true;
};

} // namespace orv
