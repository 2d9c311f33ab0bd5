#include "conversion/QueueController.h"

#include "conversion/CodecPresets.h"
#include "conversion/ConversionCommand.h"
#include "conversion/EncoderProgress.h"
#include "conversion/InputAdaptation.h"
#include "conversion/PartPlan.h"
#include "conversion/PartedRun.h"
#include "conversion/ProbeServers.h"
#include "conversion/RunOutcome.h"
#include "conversion/SourceProbe.h"
#include "platform/Exception.h"
#include "platform/NarrowText.h"
#include "platform/WorkFile.h"
#include "process/ChildJobs.h"
#include "process/TerminalText.h"
#include "records/RecordList.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace orv {

namespace {
// Byte bounds of the encoder's path and of its argument text.
constexpr std::size_t kEncoderPathBytes = 199;
constexpr std::size_t kArgumentTextBytes = 1999;
// Reading a finished output to its end takes a moment for a long film.
constexpr int kMeasureLimitMs = 120000;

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

// One record's conversion while it runs.
struct QueueController::Step {
    int index = -1;
    QString extension;
    bool audioOnly = false; // the preset makes sound alone
    QString output;         // the final name
    ChildCommand command;
    std::optional<WorkFile> work;
    std::unique_ptr<SourceProbe> probe;
    std::optional<MediaInfo> media;
    // The record shows the encoder's output; the queue reads it meanwhile:
    // how far the encoder got and what it said about a failure.
    EncoderProgress progress;
    EncoderMessages messages;
    QPointer<ChildJob> encoder;
    TerminalText terminal; // the encoder's bytes as the row shows them
    // A long video converts in parts at once, when cores are free.
    std::unique_ptr<PartedRun> parted;
    // The encoder runs again with the source's sound resampled, its damaged
    // parts made silence.
    bool soundResampled = false;
    // How long the encoder has run, pauses left out.
    QElapsedTimer running;
    qint64 ranMs = 0;

    qint64 RunningMs() const { return ranMs + (running.isValid() ? running.elapsed() : 0); }
    // How far the encoder has got, by the source's duration as the probe
    // found it or else as the encoder said it.
    std::optional<double> Fraction() const {
        if (parted)
            return parted->Fraction();
        const std::optional<double> duration =
            media && media->durationSeconds ? media->durationSeconds : progress.durationSeconds();
        const std::optional<double> time = progress.timeSeconds();
        if (!duration || !time || *duration <= 0)
            return std::nullopt;
        return std::clamp(*time / *duration, 0.0, 1.0);
    }
};

QueueController::QueueController(RecordList& records, ChildJobs& jobs, const QString& exeDir,
                                 std::function<ConversionOptions()> options)
    : m_records(records), m_jobs(jobs), m_probeServers(std::make_unique<ProbeServers>(jobs)),
      m_exeDir(exeDir), m_options(std::move(options)), m_machine(records, *this) {
    connect(this, &QueueController::batchEnded, m_probeServers.get(), &ProbeServers::Close);
}

// A step still under way when the window goes has had its children stopped
// by their owner; its work file goes with it.
QueueController::~QueueController() = default;

// The preset is the list's entry by its index: entry 0 is the placeholder,
// entries 1 to 15 the presets in their order.
PresetChoice QueueController::ChosenPreset() const {
    return PresetAt(m_options().preset.index);
}

TemplateOptions QueueController::CurrentTemplateOptions() const {
    const ConversionOptions o = m_options();
    return TemplateOptions{o.videoBitrate, o.frameRate, o.audioBitrate,
                           o.sampleRate,   o.frameSize, o.maxFileSize};
}

// Every record, removed ones included, gets the same template.
void QueueController::BuildCommandTemplates() {
    const PresetChoice chosen = ChosenPreset();
    if (chosen.kind == PresetChoice::Kind::Placeholder)
        return;
    if (chosen.kind == PresetChoice::Kind::NoPreset)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(chosen.index));
    m_records.SetCommandTemplates(
        BuildCommandTemplate(chosen.preset->codecs, CurrentTemplateOptions()));
}

// --- the machine's ports ------------------------------------------------------

int QueueController::AtOnce() const {
    return m_options().atOnce;
}

QueuePorts::Preset QueueController::PresetState() const {
    switch (ChosenPreset().kind) {
    case PresetChoice::Kind::Preset:
        return Preset::Usable;
    case PresetChoice::Kind::Placeholder:
        return Preset::Placeholder;
    case PresetChoice::Kind::NoPreset:
        break;
    }
    return Preset::Unusable;
}

void QueueController::PresetUnusable() {
    emit presetUnusable(QStringLiteral("List index out of bounds (%1)").arg(ChosenPreset().index));
}

bool QueueController::OtherRunGoesOn() const {
    return m_jobs.Interrupts();
}

void QueueController::InterruptRuns() {
    m_jobs.Interrupt();
}

void QueueController::PostContinue(int generation) {
    QTimer::singleShot(0, this, [this, generation] { m_machine.Continue(generation); });
}

namespace {
RunReport failure(const QString& message) {
    RunReport report = RunReport::Of(RunReport::Kind::Failed);
    report.message = message;
    return report;
}
} // namespace

template <class F> void QueueController::guarded(Step& step, F handler) {
    try {
        handler();
    } catch (const Exception& e) {
        finishRecord(step, failure(e.message()), false);
    } catch (const std::exception& e) {
        finishRecord(step, failure(QString::fromLocal8Bit(e.what())), false);
    }
}

// The step is made whole before it counts: a record it cannot convert is
// finished here with its reason, and the machine hears only of a step that
// runs.
QueuePorts::Start QueueController::StartStep(int index) {
    const PresetChoice preset = ChosenPreset();
    if (preset.kind != PresetChoice::Kind::Preset)
        return Start::Ended; // the machine checks the preset first
    m_steps.push_back(std::make_unique<Step>());
    Step& step = *m_steps.back();
    step.index = index;
    const VideoRecord& record = m_records.At(index);
    step.extension = preset.preset->Extension();
    step.audioOnly = preset.preset->AudioOnly();
    step.command.program = m_exeDir + QStringLiteral("ffmpeg");
    const ConversionOptions options = m_options();
    const QString folder =
        OutputFolder(options.outputChoice, record.SourcePath, options.outputFolder);
    step.output = OutputPath(folder, record.SourcePath, step.extension);
    // The text names the final output: it is what is shown and measured.
    step.command.argumentText =
        QLatin1Char(' ') + CommandText(record.CommandTemplate, record.SourcePath, step.output) +
        QLatin1Char(' ');

    m_records.SetBusy(index, true);
    emit recordStarted(index);
    RunEnd end;
    bool pathFits = false, argumentsFit = false;
    Narrow(step.command.program, kEncoderPathBytes, &pathFits);
    Narrow(step.command.argumentText, kArgumentTextBytes, &argumentsFit);
    if (!pathFits || !argumentsFit || !ChildJob::CommandLineFits(step.command)) {
        end.commandTooLong = true;
        finishRecord(step, RunReport::OfChild(end, step.command.program), false,
                     /*report=*/false);
        return Start::Ended;
    }
    if (SameExistingFile(record.SourcePath, step.output)) {
        // Through a link the source may be its own output: writing it would
        // destroy the video being read.
        RunReport report = RunReport::Of(RunReport::Kind::OutputIsSource);
        report.path = step.output;
        finishRecord(step, report, false, /*report=*/false);
        return Start::Ended;
    }
    // The encoder writes a file of the run's own; only a whole success takes
    // the final name, and any other end leaves what stood there.
    int error = 0;
    if (std::optional<WorkFile> work = WorkFile::Create(step.output, &error))
        step.work.emplace(std::move(*work));
    else {
        RunReport report = RunReport::Of(RunReport::Kind::OutputNotCreated);
        report.path = step.output;
        report.code = error;
        finishRecord(step, report, false, /*report=*/false);
        return Start::Ended;
    }
    step.command.arguments =
        ArgumentVector(record.CommandTemplate, record.SourcePath, step.work->Path());
    // The source is probed first; the encoder gets the arguments it needs.
    step.probe = std::make_unique<SourceProbe>(m_jobs, m_probeServers.get());
    connect(
        step.probe.get(), &SourceProbe::finished, this,
        [this, s = &step](const ProbeResult& probe) { guarded(*s, [&] { probed(*s, probe); }); });
    step.probe->Start(m_exeDir, record.SourcePath);
    return Start::Started;
}

// A source the preset cannot use at all, and a stop during the probe, start
// no encoder.
void QueueController::probed(Step& step, const ProbeResult& probe) {
    m_records.SetMedia(step.index, probe.info);
    step.media = probe.info;
    RunEnd end;
    if (probe.kind == ProbeResult::Kind::Stopped || m_machine.Leaving()) {
        end.kind = RunEnd::Kind::Stopped;
        finishRecord(step, RunReport::OfChild(end, step.command.program), false);
        return;
    }
    if (const std::optional<MediaInfo>& media = probe.info) {
        if (const std::optional<FailureCause> refused = RefusalCause(*media, step.audioOnly)) {
            RunReport report = RunReport::Of(RunReport::Kind::Refused);
            report.cause = *refused;
            finishRecord(step, report, false);
            return;
        }
        const QStringList adapted = AdaptArguments(step.command.arguments, step.extension, *media);
        // The added arguments count towards the bound of the command line.
        const qsizetype added = adapted.size() - step.command.arguments.size();
        if (added > 0)
            step.command.argumentText +=
                adapted.mid(adapted.size() - 1 - added, added).join(u' ') + u' ';
        if (!ChildJob::CommandLineFits(step.command)) {
            end.commandTooLong = true;
            finishRecord(step, RunReport::OfChild(end, step.command.program), false);
            return;
        }
        step.command.arguments = adapted;
    }
    encode(step);
}

// The encoders the program may still run beside the other steps' ones,
// shared with the steps that have not begun to encode.
int QueueController::encodersFor(const Step& step) const {
    int others = 0, sharing = 1;
    for (const std::unique_ptr<Step>& s : m_steps) {
        if (s.get() == &step)
            continue;
        if (s->parted)
            others += static_cast<int>(s->parted->Width());
        else if (s->encoder)
            ++others;
        else
            ++sharing;
    }
    return std::max(1, (AtOnce() - others) / sharing);
}

void QueueController::showOutput(Step& step, const QString& text) {
    m_records.SetLog(step.index, text);
    if (const std::optional<double> told =
            step.parted ? step.parted->Fraction() : step.progress.fraction())
        emit recordProgress(step.index, *told);
    if (const std::optional<double> done = step.Fraction()) {
        // The rest takes as long as the part done took, in proportion.
        std::optional<double> remaining;
        if (*done > 0)
            remaining = static_cast<double>(step.RunningMs()) / 1000.0 * (1.0 - *done) / *done;
        m_records.SetProgress(step.index, done, remaining);
    }
}

// A long video whose picture encoder works on one core converts in parts
// when more than one encoder is free for it; otherwise, and whenever the
// parts cannot be prepared, in one run.
bool QueueController::encodeInParts(Step& step) {
    if (!step.media)
        return false;
    std::optional<PartPlan> plan =
        PlanParts(step.command.arguments, step.extension, *step.media, encodersFor(step));
    if (!plan)
        return false;
    auto run = std::make_unique<PartedRun>(m_jobs, step.command.program, step.command.arguments,
                                           std::move(*plan), step.work->Path(), step.extension);
    // Owned by the step; once the step is over, by this until it goes.
    run->setParent(this);
    if (!run->Prepare())
        return false;
    step.parted = std::move(run);
    connect(step.parted.get(), &PartedRun::output, this,
            [this, &s = step](const QString& text) { showOutput(s, text); });
    connect(step.parted.get(), &PartedRun::ended, this, [this, s = &step](const RunEnd& end) {
        s->messages = s->parted->Messages();
        guarded(*s, [&] { encoded(*s, end); });
    });
    step.parted->Start(m_machine.Paused());
    if (!m_machine.Paused())
        step.running.start();
    return true;
}

void QueueController::encode(Step& step) {
    if (encodeInParts(step))
        return;
    RunEnd notStarted;
    step.encoder = m_jobs.Start(ChildJobs::Purpose::Conversion, step.command, &notStarted);
    if (!step.encoder) {
        finishRecord(step, RunReport::OfChild(notStarted, step.command.program), false);
        return;
    }
    // Paused while the probe ran: the encoder waits too.
    if (m_machine.Paused())
        m_jobs.Pause(step.encoder);
    else
        step.running.start();
    connect(step.encoder, &ChildJob::output, this, [this, &s = step](const QByteArray& chunk) {
        const std::optional<QString> shown = s.terminal.Read(chunk);
        if (!shown)
            return;
        const QString& text = *shown;
        const QByteArray bytes = text.toUtf8();
        s.progress.feed(bytes);
        s.messages.feed(bytes);
        showOutput(s, text);
    });
    connect(step.encoder, &ChildJob::ended, this,
            [this, s = &step](const RunEnd& end) { guarded(*s, [&] { encoded(*s, end); }); });
}

void QueueController::encoded(Step& step, const RunEnd& end) {
    step.messages.finish();
    // A damaged stretch of the sound was left out, and the output is shorter
    // or its sound out of sync after it: once more, with silence in its place.
    if (end.kind == RunEnd::Kind::Exited && step.media &&
        SoundDecodeErrors(step.messages, *step.media) && resampleSound(step))
        return;
    if (end.kind == RunEnd::Kind::Exited && end.code != 0) {
        finishRecord(step, EncoderFailure(end.code, step.messages), false);
        return;
    }
    if (end.kind != RunEnd::Kind::Exited) {
        // Killed from outside: what it said before may tell why.
        RunReport report = RunReport::OfChild(end, step.command.program);
        if (end.kind == RunEnd::Kind::Signaled)
            report.message = step.messages.FirstError();
        finishRecord(step, report, false);
        return;
    }
    // Exit code 0: the output must also hold the whole source, unless the
    // size limit ended it on purpose. The finished file itself tells: it is
    // read to its end by the batch's probe before it takes the final name.
    if (stoppedBySizeLimit(step.command.arguments, step.work->Path())) {
        succeeded(step, end);
        return;
    }
    if (step.probe)
        step.probe.release()->deleteLater();
    step.probe = std::make_unique<SourceProbe>(m_jobs, m_probeServers.get());
    connect(step.probe.get(), &SourceProbe::finished, this,
            [this, s = &step, end](const ProbeResult& output) {
                guarded(*s, [&] { measured(*s, end, output); });
            });
    step.probe->Start(m_exeDir, step.work->Path(), kMeasureLimitMs, ProbeMode::Measure);
}

void QueueController::measured(Step& step, const RunEnd& end, const ProbeResult& output) {
    if (output.kind == ProbeResult::Kind::Stopped || m_machine.Leaving()) {
        RunEnd stopped;
        stopped.kind = RunEnd::Kind::Stopped;
        finishRecord(step, RunReport::OfChild(stopped, step.command.program), false);
        return;
    }
    if (output.info && step.media) {
        // Sound missing from the source, which the decoder skips without a
        // word, leaves the output's sound short or out of sync just as well.
        const std::optional<double> reached =
            step.parted ? step.parted->SoundReached() : step.progress.timeSeconds();
        if (SoundHasGaps(*step.media, *output.info, reached) && resampleSound(step))
            return;
        if (const std::optional<Shortfall> shortfall =
                OutputShortfall(*step.media, *output.info, !step.audioOnly)) {
            finishRecord(step, ShortfallReport(*shortfall), false);
            return;
        }
        succeeded(step, end);
        return;
    }
    // Without both answers, the output's length (or how far the encoder
    // said it got) against the source's, as the probe or the encoder gave it.
    const std::optional<double> declared = step.media && step.media->durationSeconds
                                               ? step.media->durationSeconds
                                               : step.progress.durationSeconds();
    const std::optional<double> encoded =
        output.info ? output.info->durationSeconds.value_or(0) : step.progress.timeSeconds();
    if (!OutputCoversInput(encoded, declared)) {
        finishRecord(step, EndsEarly(*encoded, *declared), false);
        return;
    }
    succeeded(step, end);
}

void QueueController::succeeded(Step& step, const RunEnd& end) {
    finishRecord(step,
                 step.soundResampled ? RunReport::Of(RunReport::Kind::SoundSilenced)
                                     : RunReport::OfChild(end, step.command.program),
                 true);
}

bool QueueController::resampleSound(Step& step) {
    if (step.soundResampled || m_machine.Leaving())
        return false;
    ChildCommand command = step.command;
    command.arguments = ResampledSound(step.command.arguments);
    // Counted as the two arguments it adds at most.
    command.argumentText += QStringLiteral("-af aresample=async=1 ");
    if (!ChildJob::CommandLineFits(command))
        return false;
    if (step.encoder)
        step.encoder->disconnect(this);
    if (step.parted) {
        step.parted->disconnect(this);
        step.parted->DiscardFiles();
        step.parted.release()->deleteLater();
    }
    step.terminal = TerminalText();
    step.command = command;
    step.soundResampled = true;
    step.progress = EncoderProgress();
    step.messages = EncoderMessages();
    step.ranMs = 0;
    step.running.invalidate();
    encode(step);
    return true;
}

void QueueController::finishRecord(Step& running, RunReport ended, bool success, bool report) {
    const auto at = std::find_if(m_steps.begin(), m_steps.end(),
                                 [&running](const auto& s) { return s.get() == &running; });
    std::unique_ptr<Step> step = std::move(*at);
    m_steps.erase(at);
    if (success && step->work) {
        int error = 0;
        if (!step->work->Commit(&error)) {
            success = false;
            ended = RunReport::Of(RunReport::Kind::OutputNotPlaced);
            ended.path = step->output;
            ended.code = error;
        }
    }
    if (step->work)
        step->work->Discard();
    if (step->parted)
        step->parted->DiscardFiles();
    const int index = step->index;
    // The record may have been reached through the list again meanwhile,
    // but it is still the same record: the list only grows.
    if (m_records.At(index).paused)
        m_records.SetPaused(index, false);
    m_records.EndLog(index, ended);
    m_records.SetBusy(index, false);
    m_records.SetResult(index, success, ended, step->output);
    emit recordEnded(index, success);
    // The probe or the parts that reported this end go once the report is
    // over.
    if (step->probe)
        step->probe.release()->deleteLater();
    if (step->parted)
        step->parted.release()->deleteLater();
    if (report)
        m_machine.StepEnded(index);
}

void QueueController::PauseRuns(bool paused) {
    if (paused)
        m_jobs.PauseAll();
    else
        m_jobs.ResumeAll();
    for (const std::unique_ptr<Step>& running : m_steps) {
        Step& step = *running;
        if (paused && step.running.isValid()) {
            step.ranMs += step.running.elapsed();
            step.running.invalidate();
        } else if (!paused && (step.encoder || step.parted) && !step.running.isValid()) {
            step.running.start();
        }
        if (step.parted)
            step.parted->SetPaused(paused);
        m_records.SetPaused(step.index, paused);
    }
}

} // namespace orv
