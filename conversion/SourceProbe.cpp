#include "conversion/SourceProbe.h"

#include "conversion/MediaProbe.h"
#include "process/Runner.h"

#include <QTimer>

namespace orv {

namespace {

// Keeps what the probe writes, up to the bound.
class AnswerSink : public OutputControl {
public:
    void SetText(const QString& text) override {
        const QByteArray bytes = text.toUtf8();
        if (m_answer.size() + bytes.size() > kMaxAnswerBytes)
            m_tooLong = true;
        else
            m_answer += bytes;
    }
    const QByteArray& Answer() const { return m_answer; }
    bool TooLong() const { return m_tooLong; }

private:
    QByteArray m_answer;
    bool m_tooLong = false;
};

} // namespace

ProbeResult ProbeSource(Runner& runner, const QString& exeDir, const QString& sourcePath,
                        int limitMs) {
    ChildCommand command;
    command.program = exeDir + QStringLiteral("ffprobe");
    command.arguments = ProbeArguments(sourcePath);
    // The bound of the command line is the encoder's; the probe's line is
    // measured from its own arguments.
    command.argumentText = command.arguments.join(QLatin1Char(' '));

    AnswerSink answer;
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        timedOut = true;
        runner.StopChild();
    });
    limit.start(limitMs);
    RunEnd end;
    const int ran = runner.RunCaptured(command, &answer, &end);
    limit.stop();

    ProbeResult result;
    if (ran && end.kind == RunEnd::Kind::Stopped && !timedOut) {
        result.kind = ProbeResult::Kind::Stopped;
        return result;
    }
    if (!ran || timedOut || end.kind != RunEnd::Kind::Exited || end.code != 0 || answer.TooLong())
        return result;
    result.info = ParseProbeOutput(answer.Answer());
    if (result.info)
        result.kind = ProbeResult::Kind::Usable;
    return result;
}

} // namespace orv
