#pragma once
// The version check of the main window: silent at start-up unless a newer
// version exists, always answering on request. It compares the window's
// caption, as it stands when the controller is made (a paused batch adds to
// the title), with the published text. A check on request fetches on a thread
// of its own, so the window goes on meanwhile; its answer comes when the
// fetch is over. One check on request at a time: a request while one
// fetches asks nothing and shows nothing of its own.
#include "platform/ProgramContext.h"

#include <QObject>
#include <QString>

class QThread;
class QWidget;

namespace orv {

class EarlyVersionFetch;

namespace ui {
struct DialogService;
}

class VersionController : public QObject {
    Q_OBJECT
public:
    // The check asks where the program's context says, as long as it says;
    // its answers are boxes of the dialog service, which outlives this. The
    // start-up check takes the text of `early` when a fetch was begun there
    // (it must live until then); without one it fetches when asked.
    VersionController(const QWidget* window, ProgramContext program,
                      const ui::DialogService& dialogs, EarlyVersionFetch* early = nullptr);
    // The check still fetching is waited for (the fetch has a time limit).
    ~VersionController() override;

    void CheckAtStartup();
    void CheckOnRequest();

    // A check on request is still fetching.
    bool Fetching() const { return m_fetch != nullptr; }

signals:
    // A check on request has shown its answer.
    void answered();

private:
    const QString m_caption;
    ProgramContext m_program;
    const ui::DialogService& m_dialogs;
    EarlyVersionFetch* m_early; // until the start-up check took it
    QThread* m_fetch = nullptr;
};

} // namespace orv
