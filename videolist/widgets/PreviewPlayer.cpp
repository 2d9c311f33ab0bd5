#include "videolist/widgets/PreviewPlayer.h"

#include "process/ChildJobs.h"
#include "process/TerminalText.h"
#include "records/RecordList.h"
#include "ui/Application.h"
#include "videolist/PreviewCommand.h"
#include "videolist/RowTexts.h"
#include "videolist/widgets/FrKezelorekord.h"
#include "videolist/widgets/RowPool.h"

#include <QGuiApplication>

#include <memory>
#include <optional>

namespace orv {

PreviewPlayer::PreviewPlayer(RecordList& records, RowPool& rows, ChildJobs& jobs,
                             const QString& exeDir, const ui::DialogService& dialogs)
    : m_records(records), m_rows(rows), m_jobs(jobs), m_exeDir(exeDir), m_dialogs(dialogs) {}

QString PreviewPlayer::Pressed(TFrKezelorekordF* row) {
    if (m_jobs.Interrupts()) {
        m_jobs.Interrupt();
        return {};
    }
    const int index = row->RecordIndex();
    // Off X11 the panel gets no native window: the row says why instead.
    if (const QString platform = QGuiApplication::platformName(); !PreviewPossible(platform)) {
        RunReport refusal = RunReport::Of(RunReport::Kind::NoPreview);
        refusal.message = platform;
        m_records.SetLog(index, QString());
        m_records.EndLog(index, refusal);
        return RunEndLine(refusal);
    }
    // winId() makes the panel a native window, and its ancestors with it:
    // the X server then clips the player's picture to the list's viewport
    // when the row scrolls. A native panel under alien ancestors is not
    // clipped, and ends up drawn over the rest of the window.
    const ChildCommand command = PreviewCommand(
        m_exeDir, static_cast<qint64>(row->PreviewPanel()->winId()), row->Record().SourcePath);
    RunEnd notStarted;
    ChildJob* player = m_jobs.Start(ChildJobs::Purpose::Preview, command, &notStarted);
    if (!player) {
        m_records.EndLog(index, RunReport::OfChild(notStarted, command.program));
        return {};
    }
    m_playing = index;
    m_records.SetPreviewPlaying(index, true);
    m_rows.Pin(index);
    connect(player, &ChildJob::output, this,
            [this, index, terminal = std::make_shared<TerminalText>()](const QByteArray& chunk) {
                if (const std::optional<QString> text = terminal->Read(chunk))
                    m_records.SetLog(index, *text);
            });
    connect(player, &ChildJob::ended, this, [this, program = command.program](const RunEnd& end) {
        RunGuarded(m_dialogs, [&] { ended(end, program); });
    });
    return {};
}

void PreviewPlayer::ended(const RunEnd& end, const QString& program) {
    const int index = m_playing;
    m_playing = -1;
    m_records.SetPreviewPlaying(index, false);
    m_rows.Pin(-1);
    // The player's last picture stays in the panel until we paint it.
    if (TFrKezelorekordF* row = m_rows.BoundFrame(index))
        row->PreviewPanel()->update();
    // Only a player that did not start has something to tell.
    m_records.EndLog(index, end.kind == RunEnd::Kind::NotStarted ? RunReport::OfChild(end, program)
                                                                 : RunReport());
}

} // namespace orv
