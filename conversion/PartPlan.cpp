#include "conversion/PartPlan.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The picture encoders of the presets that FFmpeg runs on one thread
// ("Threading capabilities: none"); mpeg4 and mjpeg run on slices and
// libx264 on threads of its own.
constexpr const char* kOneCoreEncoders[] = {"wmv1", "wmv2", "msmpeg4", "libxvid", "flv"};

// Output kind -> the container its parts are written in. An SWF file is
// joined from FLV parts: the SWF reader does not give exact timestamps back.
struct PartKind {
    const char* extension;
    const char* container;
};
constexpr PartKind kPartKinds[] = {
    {"wmv", "asf"},
    {"avi", "avi"},
    {"flv", "flv"},
    {"swf", "flv"},
};

// The position of the source's "-i": the first one, which the template puts
// before every output option; -1 when there is none or nothing follows it.
qsizetype inputAt(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("-i"));
    return at >= 0 && at + 2 < arguments.size() ? at : -1;
}

// The value of an output option (between the source and the output).
QString outputOption(const QStringList& arguments, const char* option) {
    const qsizetype input = inputAt(arguments);
    if (input < 0)
        return {};
    for (qsizetype i = input + 2; i + 2 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String(option))
            return arguments[i + 1];
    return {};
}

QString seconds(double value) {
    return QString::number(value, 'f', 6);
}

// The options before the source, the source with its "-i", and the output
// options, without the output itself.
QStringList before(const QStringList& arguments) {
    return arguments.mid(0, inputAt(arguments));
}
QStringList source(const QStringList& arguments) {
    return arguments.mid(inputAt(arguments), 2);
}
QStringList outputOptions(const QStringList& arguments) {
    const qsizetype first = inputAt(arguments) + 2;
    return arguments.mid(first, arguments.size() - 1 - first);
}

} // namespace

bool EncoderWorksOnOneCore(QStringView encoder) {
    for (const char* name : kOneCoreEncoders)
        if (encoder == QLatin1String(name))
            return true;
    return false;
}

QString PartContainer(QStringView extension) {
    for (const PartKind& kind : kPartKinds)
        if (extension.compare(QLatin1String(kind.extension), Qt::CaseInsensitive) == 0)
            return QLatin1String(kind.container);
    return {};
}

std::optional<PartPlan> PlanParts(const QStringList& arguments, const QString& extension,
                                  const MediaInfo& media, int parts) {
    if (parts < 2 || inputAt(arguments) < 0 || PartContainer(extension).isEmpty())
        return std::nullopt;
    if (!EncoderWorksOnOneCore(outputOption(arguments, "-vcodec")) ||
        !outputOption(arguments, "-fs").isEmpty())
        return std::nullopt;
    bool ok = false;
    const double rate = outputOption(arguments, "-r").toDouble(&ok);
    const MediaStream* video = media.FirstVideo();
    if (!ok || !(rate > 0) || !video)
        return std::nullopt;
    const std::optional<double> length =
        video->durationSeconds ? video->durationSeconds : media.durationSeconds;
    if (!length || !(*length > kMinPartedSeconds))
        return std::nullopt;

    PartPlan plan;
    plan.frameRate = rate;
    plan.withSound = media.FirstAudio() != nullptr;
    const auto frames = static_cast<long long>(std::floor(*length * rate));
    plan.frames = frames;
    const auto lead = static_cast<long long>(std::llround(kLeadSeconds * rate));
    long long first = 0;
    for (int i = 0; i < parts; ++i) {
        const long long next = frames * (i + 1) / parts;
        VideoPart part;
        part.firstFrame = first;
        part.frames = i + 1 < parts ? next - first : 0;
        part.lead = std::min(lead, first);
        plan.parts.push_back(part);
        first = next;
    }
    return plan;
}

QStringList PartArguments(const QStringList& arguments, const PartPlan& plan, std::size_t index,
                          const QString& container, const QString& partPath) {
    const VideoPart& part = plan.parts.at(index);
    QStringList result = before(arguments);
    // Each part has a core of its own: the decoder's threads would only
    // contend with the other parts for it.
    result << QStringLiteral("-threads") << QStringLiteral("1");
    // Seeking before the source decodes from the key frame before the
    // start and drops what comes before it, so the part starts exactly
    // there, on the output's frame grid.
    const long long start = part.firstFrame - part.lead;
    if (start > 0)
        result << QStringLiteral("-ss") << seconds(static_cast<double>(start) / plan.frameRate);
    result << source(arguments) << outputOptions(arguments) << QStringLiteral("-an");
    if (part.frames > 0)
        result << QStringLiteral("-frames:v") << QString::number(part.frames + part.lead);
    if (part.lead > 0) {
        const QString lead = QString::number(part.lead);
        result << QStringLiteral("-force_key_frames") << QStringLiteral("expr:eq(n,%1)").arg(lead)
               << QStringLiteral("-bsf:v")
               << QStringLiteral("noise=drop=lt(n\\,%1),setts=pts=PTS-STARTPTS:dts=DTS-STARTDTS")
                      .arg(lead);
    }
    result << QStringLiteral("-f") << container << partPath;
    return result;
}

QStringList SoundArguments(const QStringList& arguments, const QString& container,
                           const QString& soundPath) {
    return before(arguments) + source(arguments) + outputOptions(arguments) +
           QStringList{QStringLiteral("-vn"), QStringLiteral("-f"), container, soundPath};
}

QStringList JoinArguments(const PartPlan& plan, const QString& listPath, const QString& soundPath,
                          const QString& outputPath) {
    QStringList result{QStringLiteral("-y"),
                       QStringLiteral("-f"),
                       QStringLiteral("concat"),
                       QStringLiteral("-safe"),
                       QStringLiteral("0"),
                       QStringLiteral("-i"),
                       listPath};
    if (plan.withSound)
        result << QStringLiteral("-i") << soundPath;
    result << QStringLiteral("-map") << QStringLiteral("0:v");
    if (plan.withSound)
        result << QStringLiteral("-map") << QStringLiteral("1:a");
    // The frame rate is given again: copied pictures carry only their
    // timestamps, and an SWF file needs its rate in its header.
    result << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-r")
           << QString::number(plan.frameRate) << outputPath;
    return result;
}

std::optional<QByteArray> JoinList(const QStringList& partNames) {
    QByteArray list("ffconcat version 1.0\n");
    for (const QString& name : partNames) {
        const QByteArray bytes = name.toUtf8();
        if (bytes.isEmpty() || bytes.contains('\n') || bytes.contains('\r') ||
            bytes.contains('\'') || bytes.contains('\\') || bytes.contains('/') ||
            bytes.contains('\0'))
            return std::nullopt;
        list += "file '" + bytes + "'\n";
    }
    return list;
}

bool FolderFitsJoin(const QString& folder) {
    return !folder.contains(QLatin1Char('?')) && !folder.contains(QLatin1Char('#')) &&
           !folder.contains(QLatin1Char('\n')) && !folder.contains(QLatin1Char('\r'));
}

} // namespace orv
