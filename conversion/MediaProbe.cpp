/*
 * Chooses the probe program, builds what it is sent and reads what it prints. ParseProbeOutput
 * turns the JSON into a MediaInfo through readStream, with number and count dropping values that
 * make no sense. For a probe run with "--serve", ServeRequest frames each path and
 * ReadServedAnswer cuts one answer out of the collected output.
 */
#include "conversion/MediaProbe.h"

#include "process/PathArgument.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace orv {

// The names are appended as they are, so exeDir must end with a delimiter. The fallback is
// returned without checking that it exists; the flag tells ProbeArguments which program's options
// to use.
ProbeProgram FindProbeProgram(const QString& exeDir) {
    const QString own = exeDir + QLatin1String(kOwnProbeName);
    if (QFileInfo(own).isExecutable())
        return {own, true};
    return {exeDir + QLatin1String(kSystemProbeName), false};
}

QStringList ProbeArguments(const QString& sourcePath, bool own, ProbeMode mode) {
    if (own)
        return {mode == ProbeMode::Measure ? QStringLiteral("--measure") : QStringLiteral("--"),
                PathArgument(sourcePath)};
    // The mode makes no difference here, only to the own program. "--" ends the options, so what
    // follows is read as the source.
    return {QStringLiteral("-v"),   QStringLiteral("quiet"),        QStringLiteral("-print_format"),
            QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
            QStringLiteral("--"),   PathArgument(sourcePath)};
}

namespace {

// ffprobe writes most numbers as JSON numbers, some (durations, rates) as
// text; either kind is read. Nothing for anything else.
std::optional<double> number(const QJsonValue& value) {
    double result = 0;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        result = value.toString().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text such as "inf" or "nan" converts successfully, so it has to be turned away here.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

// A count in 1..limit, else 0 (unknown).
int count(const QJsonValue& value, double limit) {
    const std::optional<double> n = number(value);
    // The range is tested before the cast, since casting a double too large for an int is
    // undefined. A width of 70000 exceeds the limit of 65536 and becomes 0, as does 0.5.
    if (!n || *n < 1 || *n > limit)
        return 0;
    return static_cast<int>(*n);
}

MediaStream readStream(const QJsonObject& object) {
    MediaStream stream;
    const QString type = object.value(QLatin1String("codec_type")).toString();
    if (type == QLatin1String("video"))
        stream.type = MediaStream::Type::Video;
    else if (type == QLatin1String("audio"))
        stream.type = MediaStream::Type::Audio;
    stream.codec = object.value(QLatin1String("codec_name")).toString();
    // Larger than any picture an encoder takes.
    constexpr double kMaxSide = 1 << 16;
    stream.width = count(object.value(QLatin1String("width")), kMaxSide);
    stream.height = count(object.value(QLatin1String("height")), kMaxSide);
    stream.pixelFormat = object.value(QLatin1String("pix_fmt")).toString();
    stream.sampleRate = count(object.value(QLatin1String("sample_rate")), 10'000'000);
    stream.channels = count(object.value(QLatin1String("channels")), 1024);
    const QJsonObject disposition = object.value(QLatin1String("disposition")).toObject();
    // A stream without a disposition gives an empty object here, so it counts as no cover picture.
    stream.coverPicture = number(disposition.value(QLatin1String("attached_pic"))).value_or(0) != 0;
    const std::optional<double> duration = number(object.value(QLatin1String("duration")));
    if (duration && *duration > 0)
        stream.durationSeconds = duration;
    return stream;
}

} // namespace

QStringList ServeArguments() {
    return {QStringLiteral("--serve")};
}

QByteArray ServeRequest(const QString& sourcePath, ProbeMode mode) {
    // The zero byte ends the request; a path cannot contain one, while it may contain a line
    // break.
    const QByteArray name = sourcePath.toUtf8() + '\0';
    return mode == ProbeMode::Measure ? kMeasureMark + name : name;
}

// An answer is complete once a line starting with "." has its line end; until then nothing is
// returned and the caller needs more output. For "{}\n.0\n" the answer is "{}\n", the code 0 and
// the length 6, the bytes used up including the end line.
std::optional<ServedAnswer> ReadServedAnswer(QByteArrayView output) {
    for (qsizetype line = 0; line < output.size();) {
        const qsizetype end = output.indexOf('\n', line);
        if (end < 0)
            return std::nullopt;
        if (output[line] == '.') {
            ServedAnswer served;
            served.answer = output.first(line).toByteArray();
            served.length = end + 1;
            const QByteArrayView digits = output.sliced(line + 1, end - line - 1);
            // One to three digits are accepted, so toInt cannot overflow; otherwise served.code
            // keeps its initial value.
            bool ok = !digits.isEmpty() && digits.size() <= 3;
            for (const char c : digits)
                ok = ok && c >= '0' && c <= '9';
            if (ok)
                served.code = digits.toInt();
            return served;
        }
        line = end + 1;
    }
    return std::nullopt;
}

std::optional<MediaInfo> ParseProbeOutput(QByteArrayView json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue streams = root.value(QLatin1String("streams"));
    // The streams array is required, though it may be empty. The format object is optional:
    // without it the duration below just stays unset.
    if (!streams.isArray())
        return std::nullopt;
    MediaInfo info;
    for (const QJsonValue& stream : streams.toArray())
        if (stream.isObject())
            info.streams.push_back(readStream(stream.toObject()));
    const std::optional<double> duration =
        number(root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")));
    if (duration && *duration > 0)
        info.durationSeconds = duration;
    return info;
}

} // namespace orv
