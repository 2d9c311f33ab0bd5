#include "conversion/widgets/QueueController.h"

#include "conversion/CodecPresets.h"
#include "conversion/ConversionCommand.h"
#include "conversion/EncoderProgress.h"
#include "conversion/InputAdaptation.h"
#include "conversion/RunOutcome.h"
#include "conversion/SourceProbe.h"
#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/NarrowText.h"
#include "platform/WorkFile.h"
#include "process/Runner.h"
#include "records/RecordList.h"
#include "records/RecordViews.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/RadioGroup.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <optional>

namespace orv {

namespace {
// Byte bounds of the encoder's path and of its argument text.
constexpr std::size_t kEncoderPathBytes = 199;
constexpr std::size_t kArgumentTextBytes = 1999;

// Shows the encoder's output in the row and reads it meanwhile: how far the
// encoder got and what it said about a failure.
class ReadingOutput : public OutputControl {
public:
    explicit ReadingOutput(OutputControl* row) : m_row(row) {}
    void SetText(const QString& text) override {
        const QByteArray bytes = text.toUtf8();
        progress.feed(bytes);
        messages.feed(bytes);
        if (m_row)
            m_row->SetText(text);
    }

    EncoderProgress progress;
    EncoderMessages messages;

private:
    OutputControl* m_row;
};

// The output size limit the arguments set ("-fs BYTES"), or nothing.
std::optional<qint64> sizeLimit(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("-fs"));
    bool ok = false;
    const qint64 bytes =
        at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toLongLong(&ok) : 0;
    return ok && bytes > 0 ? std::optional(bytes) : std::nullopt;
}

// The encoder stops writing at the size limit (a little before it, when it
// has data of its own to finish the file with): an output that has come near
// the limit was stopped by it.
bool stoppedBySizeLimit(const QStringList& arguments, const QString& output) {
    const std::optional<qint64> limit = sizeLimit(arguments);
    return limit && QFileInfo(output).size() >= *limit - *limit / 20;
}
} // namespace

QueueController::QueueController(const QueueControls& controls, RecordList& records,
                                 RecordViews& views, Runner& runner, const QString& exeDir,
                                 QString& selectedRecord)
    : m_controls(controls), m_records(records), m_views(views), m_runner(runner), m_exeDir(exeDir),
      m_selectedRecord(selectedRecord) {}

void QueueController::FillCodecPresets() {
    const auto& presets = CodecPresets();
    for (int i = 0; i < static_cast<int>(presets.size()); ++i)
        m_controls.CmbVideoBeallitas->addItem(presets[i].label, i);
}

// The preset attached to the selected item of the preset list. Callers test
// for the placeholder first; a list with no selection fails here.
const TVideoAudioCodecs& QueueController::ChosenPreset() const {
    const int index = m_controls.CmbVideoBeallitas->currentIndex();
    const QVariant data = m_controls.CmbVideoBeallitas->itemData(index);
    if (index < 0 || !data.isValid())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return CodecPresets().at(data.toInt()).codecs;
}

TemplateOptions QueueController::CurrentTemplateOptions() const {
    auto choice = [](const QComboBox* list) {
        return ListChoice{list->currentIndex(), list->currentText()};
    };
    const QueueControls& c = m_controls;
    return TemplateOptions{choice(c.vbr),    choice(c.CbFps),     choice(c.bitrate),
                           choice(c.sample), choice(c.CbSampler), choice(c.CbDaeabol)};
}

// Every record, removed ones included, gets the same template; with the
// placeholder chosen every template stays as it is.
void QueueController::BuildCommandTemplates() {
    if (m_controls.CmbVideoBeallitas->currentIndex() == 0)
        return;
    SetCommandTemplates(m_records, BuildCommandTemplate(ChosenPreset(), CurrentTemplateOptions()));
}

void QueueController::SetRecordButtonsEnabled(bool enabled) {
    m_views.SetRowButtonsEnabled(enabled);
    m_controls.Konvertal->setEnabled(enabled);
}

void QueueController::ConvertStep() {
    if (stepBegun)
        stepBegun();
    bool goesOn = false;
    const auto ended = qScopeGuard([this, &goesOn] {
        if (stepEnded)
            stepEnded(goesOn);
    });
    m_views.ShowBackgroundInList(false);
    if (m_controls.CmbVideoBeallitas->currentIndex() == 0) {
        ui::ShowMessage(QStringLiteral("Videó kodek nem lett kiválasztva"));
        return;
    }

    // The records present now are locked while the step runs; records
    // imported meanwhile keep their buttons.
    SetRecordButtonsEnabled(false);
    const int chosen = NextRecordToConvert(m_records, m_selectedRecord);
    if (chosen < 0) {
        SetRecordButtonsEnabled(true);
        return;
    }

    try {
        convertRecord(chosen);
    } catch (...) {
        // Never leave the list locked behind a failure.
        SetRecordButtonsEnabled(true);
        throw;
    }

    SetRecordButtonsEnabled(true);
    if (AnyWaiting(m_records)) {
        // The next step runs after this one has returned, never inside it.
        if (m_selectedRecord.isEmpty() && !Application::instance().Terminated()) {
            QTimer::singleShot(0, this, Guarded([this] { ConvertStep(); }));
            goesOn = true;
        }
    } else {
        m_views.ShowBackgroundInList(true);
    }
    m_selectedRecord.clear();
}

void QueueController::convertRecord(int index) {
    VideoRecord& record = m_records.At(index);
    const QString extension = ChosenPreset().OutputExtension;
    ChildCommand command;
    command.program = m_exeDir + QStringLiteral("ffmpeg");
    const QString folder = OutputFolder(m_controls.RbKonvertaltMappa->ItemIndex(),
                                        record.SourcePath, m_controls.TeMyVideoDir->text());
    const QString output = OutputPath(folder, record.SourcePath, extension);
    // The text names the final output: it is what is shown and measured.
    command.argumentText = QLatin1Char(' ') +
                           CommandText(record.CommandTemplate, record.SourcePath, output) +
                           QLatin1Char(' ');

    if (m_runner.IsRunning()) {
        // Another run is going on (a preview, or a step waiting for its
        // encoder): stop it and convert nothing now.
        m_runner.StopChild();
        m_runner.ClearRunningMark();
        return;
    }

    m_views.StartProgress(index);
    const QString source = record.SourcePath;
    const QString commandTemplate = record.CommandTemplate;
    RunEnd end;
    QString reason;
    bool success = false;
    bool pathFits = false, argumentsFit = false;
    Narrow(command.program, kEncoderPathBytes, &pathFits);
    Narrow(command.argumentText, kArgumentTextBytes, &argumentsFit);
    if (!pathFits || !argumentsFit || !Runner::CommandLineFits(command)) {
        end.kind = RunEnd::Kind::NotStarted;
        end.commandTooLong = true;
    } else if (SameExistingFile(source, output)) {
        // Through a link the source may be its own output: writing it would
        // destroy the video being read.
        reason = QStringLiteral(u"Hiba: a kimeneti fájl maga a forrásfájl, a konvertálás nem "
                                u"indult el: ") +
                 output;
    } else {
        // The encoder writes a file of the run's own; only a whole success
        // takes the final name, and any other end leaves what stood there.
        int error = 0;
        std::optional<WorkFile> work = WorkFile::Create(output, &error);
        if (!work) {
            reason = QStringLiteral(u"Hiba: a kimeneti fájl nem hozható létre: ") + output +
                     QLatin1String(" (") + SystemErrorText(error) + u')';
        } else {
            command.arguments = ArgumentVector(commandTemplate, source, work->Path());
            encode(index, command, *work, extension, end, reason, success);
            if (success && !work->Commit(&error)) {
                success = false;
                reason = QStringLiteral(u"Hiba: a kész fájl nem tehető a helyére: ") + output +
                         QLatin1String(" (") + SystemErrorText(error) + u')';
            }
            work->Discard();
        }
    }
    m_runner.ClearRunningMark();
    // The record may have been reached through the list again meanwhile,
    // but it is still the same record: the list only grows.
    m_records.At(index).Converted = true;
    m_views.ShowResultPicture(index, success);
    m_views.FinishRowLog(index, reason.isEmpty() ? DescribeRunEnd(end, command.program) : reason);
    m_views.KeszProgress(index);
}

// Probe the source, then run the encoder with the arguments the source
// needs. A source the preset cannot use at all, and a stop during the probe,
// start no encoder.
void QueueController::encode(int index, ChildCommand& command, WorkFile& work,
                             const QString& extension, RunEnd& end, QString& reason,
                             bool& success) {
    const ProbeResult probe = ProbeSource(m_runner, m_exeDir, m_records.At(index).SourcePath);
    m_records.At(index).media = probe.info;
    if (probe.kind == ProbeResult::Kind::Stopped || Application::instance().Terminated()) {
        end.kind = RunEnd::Kind::Stopped;
        return;
    }
    const std::optional<MediaInfo>& media = probe.info;
    if (media) {
        // The audio-only preset names no video encoder.
        const bool audioOnly = !command.arguments.contains(QStringLiteral("-vcodec"));
        if (const std::optional<FailureCause> refused = RefusalCause(*media, audioOnly)) {
            reason = ReasonLine(*refused);
            return;
        }
        const QStringList adapted = AdaptArguments(command.arguments, extension, *media);
        // The added arguments count towards the bound of the command line.
        const qsizetype added = adapted.size() - command.arguments.size();
        if (added > 0)
            command.argumentText +=
                adapted.mid(adapted.size() - 1 - added, added).join(u' ') + u' ';
        if (!Runner::CommandLineFits(command)) {
            end.kind = RunEnd::Kind::NotStarted;
            end.commandTooLong = true;
            return;
        }
        command.arguments = adapted;
    }

    const auto row = m_views.RowOutput(index);
    ReadingOutput output(row.get());
    m_runner.RunCaptured(command, &output, &end);
    output.messages.finish();
    if (end.kind == RunEnd::Kind::Exited && end.code != 0) {
        reason = EncoderFailureLine(end.code, output.messages);
        return;
    }
    if (end.kind == RunEnd::Kind::Signaled) {
        // Killed from outside: what it said before may tell why.
        reason = DescribeRunEnd(end, command.program);
        if (!output.messages.FirstError().isEmpty())
            reason += QStringLiteral(u" A program üzenete: ") + output.messages.FirstError();
        return;
    }
    if (end.kind != RunEnd::Kind::Exited)
        return;
    // Exit code 0: the output must also hold the whole source, unless the
    // size limit ended it on purpose.
    const std::optional<double> declared = media && media->durationSeconds
                                               ? media->durationSeconds
                                               : output.progress.durationSeconds();
    if (!OutputCoversInput(output.progress.timeSeconds(), declared) &&
        !stoppedBySizeLimit(command.arguments, work.Path())) {
        reason = EndsEarlyLine(*output.progress.timeSeconds(), *declared);
        return;
    }
    success = true;
}

void QueueController::Abort() {
    m_runner.StopChild();
    m_selectedRecord = QStringLiteral("stop");
    SetRecordButtonsEnabled(true);
    m_views.KeszProgress(-1);
}

} // namespace orv
