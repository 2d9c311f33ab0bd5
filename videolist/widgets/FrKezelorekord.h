#pragma once
// One row of the video list: the view of one record (records/VideoRecord).
// It shows the record's details, the encoder's or player's latest output, a
// busy bar, the result picture, three buttons, and the panel the preview
// draws into. Everything it shows comes from its record, and it writes
// nothing back: the list gives a row to another record (Bind) as the list
// scrolls, tells it what changed about its record (Show), and hears from it
// what the user asked for.
#include "records/RecordList.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace Ui {
class TFrKezelorekordF;
}

namespace orv {

class TFrKezelorekordF : public QFrame {
    Q_OBJECT
public:
    enum class Controls { Now, Later };
    explicit TFrKezelorekordF(QWidget* parent = nullptr, Controls controls = Controls::Now);
    ~TFrKezelorekordF() override;

    // The record this row shows: the list's record at `index` (no list: a
    // row of its own, outside any list). The row shows what the record and
    // the list hold of it; `busyShown` is what busy bars show now. Its name
    // is the list's to give (RowPool).
    void Bind(const RecordList* list, int index, int busyShown = 0);
    const VideoRecord& Record() const { return *m_record; }
    int RecordIndex() const { return m_index; }

    // Whether the controls exist yet, and building them now.
    bool UiBuilt() const;
    void EnsureUi();

    // Show the record's details, log, buttons, picture and busy bar.
    void Refresh();
    // Show what changed about the record. A run's output is shown at most
    // once a screen frame: laying out a log costs far more than reading a
    // chunk of output, and a child may write thousands a second. The end of
    // a run is shown at once.
    void Show(RecordChange what);
    // One step of the busy animation, for a busy record's row.
    void ShowBusyStep(int value);

    // The controls Tab stops at, in the order they stand: the details, the
    // output, the three buttons (none while the controls are not built).
    QList<QWidget*> FocusableControls() const;
    // The buttons a lock must show at once: convert and preview.
    QList<QWidget*> LockedButtons() const;
    // The panel the player draws into, and the result picture (a screen
    // reader hears a conversion's end from it).
    QWidget* PreviewPanel();
    QLabel* ResultPicture();

    // One of the row's controls by its name, as the accessibility tree
    // names its parts: "BtKonvertal", "ListView1", "log", ...
    template <class T = QWidget> T* Control(const char* name) const {
        return findChild<T*>(QLatin1String(name));
    }

    // How long the output waits at most before it is shown.
    static constexpr int kFrameMs = 16;
    // The output box: its height in the form, and the most lines it grows to
    // while it shows a run's last line whole.
    static constexpr int kLogHeight = 28;
    static constexpr int kLogMostLines = 4;

signals:
    // The user pressed one of the three buttons.
    void removeRequested();
    void convertRequested();
    void previewRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();
    void showDetails();
    void showLog();
    void showResultPicture();
    void showLogEnd();
    void fitLog(int textHeight);
    void showBusy();
    void showButtons();

    std::unique_ptr<Ui::TFrKezelorekordF> m_ui;
    VideoRecord m_unbound; // the record of a row outside any list
    const RecordList* m_list = nullptr;
    const VideoRecord* m_record = &m_unbound;
    int m_index = -1;
    int m_busyShown = 0;
    QTimer m_logFrame;        // shows output that came within a frame of the last
    QElapsedTimer m_logShown; // since the output was last shown
};

} // namespace orv
