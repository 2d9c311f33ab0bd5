#pragma once
// One record's conversion in parts, run as one: the parts and the sound are
// encoded at the same time by children of the window's one owner (so a
// pause, an abort, a preview press and leaving reach every one of them),
// then joined into the run's output. It reports like one encoder run: the
// output of whichever child wrote last, one combined progress, and one end.
// A part that fails stops the others, and the run ends with that part's end
// and what its encoder said. Every file of its own (parts, sound, list) is
// made beside the output and removed when the run goes, whatever its end.
#include "conversion/EncoderProgress.h"
#include "conversion/PartPlan.h"
#include "conversion/RunOutcome.h"
#include "platform/WorkFile.h"
#include "process/ChildJob.h"
#include "process/TerminalText.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

class ChildJobs;

class PartedRun : public QObject {
    Q_OBJECT
public:
    // `arguments` are the one run's arguments; `outputPath` is where the
    // joined file goes (the run's own work file), `extension` its kind.
    PartedRun(ChildJobs& jobs, QString program, QStringList arguments, PartPlan plan,
              QString outputPath, const QString& extension);
    ~PartedRun() override;

    // Makes the files and the commands. False when one cannot be made or a
    // command would be too long: the record then converts in one run.
    bool Prepare();
    // Starts the parts and the sound; `paused`: they stand still at once.
    // A child that cannot start fails the run as a failed part does; the end
    // is reported from the event loop, never from inside this call.
    void Start(bool paused);

    // How many encoders run (or ran) at once.
    std::size_t Width() const { return m_plan.parts.size(); }
    // The parts' combined progress, 0..1; nothing before any part told.
    std::optional<double> Fraction() const;
    // What the encoder whose end decided the run said: the child that
    // failed, the join that failed, or, when the run succeeded, the sound's
    // encoder (which read the source's sound).
    const EncoderMessages& Messages() const { return m_messages; }
    // How far the sound's encoder got; nothing without sound.
    std::optional<double> SoundReached() const;

    // Removes the run's own files now (they also go with the run).
    void DiscardFiles();

    // The queue was paused (true) or resumed: a join started meanwhile
    // waits too.
    void SetPaused(bool paused) { m_paused = paused; }

signals:
    // What a child wrote, as the row shows it.
    void output(const QString& text);
    // Every child has ended; `end` is the join's end, or the end of the
    // child that failed first.
    void ended(const orv::RunEnd& end);

private:
    struct Child {
        QPointer<ChildJob> job;
        ChildCommand command;
        EncoderProgress progress;
        EncoderMessages messages;
        TerminalText terminal; // its bytes as the row shows them
        bool running = false;
        double firstSecond = 0; // the part's own start within what it encodes
        double seconds = 0;     // the part's own length; 0: the sound
    };
    bool startChild(Child& child);
    // A chunk of the child's bytes: read for its progress and its words,
    // and shown.
    void read(Child& child, const QByteArray& chunk);
    void childEnded(Child& child, const RunEnd& end);
    void fail(Child& child, const RunEnd& end);
    void join();

    ChildJobs& m_jobs;
    QString m_program;
    QStringList m_arguments;
    PartPlan m_plan;
    QString m_outputPath;
    QString m_container;
    std::vector<WorkFile> m_files; // the parts, the sound, the list
    std::vector<std::unique_ptr<Child>> m_children;
    std::unique_ptr<Child> m_join;
    Child* m_sound = nullptr;
    QStringList m_joinArguments;
    std::optional<RunEnd> m_failure;
    EncoderMessages m_messages;
    bool m_paused = false;
};

} // namespace orv
