#pragma once
// The version check of the main window: silent at start-up unless a newer
// version exists, always answering on request. It compares the window's
// caption, as it stands when the controller is made (a paused batch adds to
// the title), with the published text. A check on request fetches on a thread
// of its own, so the window goes on meanwhile; its answer comes when the
// fetch is over.
#include "platform/ProgramContext.h"

#include <QObject>
#include <QString>
#include <vector>

class QThread;
class QWidget;

namespace orv {

class VersionController : public QObject {
    Q_OBJECT
public:
    // The check asks where the program's context says, as long as it says.
    VersionController(const QWidget* window, ProgramContext program);
    // A check still fetching is waited for (the fetch has a time limit).
    ~VersionController() override;

    void CheckAtStartup();
    void CheckOnRequest();

    // Checks on request still fetching.
    int Pending() const { return static_cast<int>(m_fetches.size()); }

signals:
    // A check on request has shown its answer.
    void answered();

private:
    const QString m_caption;
    ProgramContext m_program;
    std::vector<QThread*> m_fetches;
};

} // namespace orv
