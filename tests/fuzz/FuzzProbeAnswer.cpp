// Fuzz target of the reading of ffprobe's answer, whose bytes come from a
// file anyone may have made. Checked on every input:
//  - what is read is within its bounds (sizes 0..65536, no negative rates or
//    channels, a length that is a positive finite number or nothing);
//  - reading the same bytes again gives the same result;
//  - the adaptation of a preset's arguments to what was read keeps the
//    output last, replaces only the values after "-ar" and "-ab" (by
//    numbers), and inserts nothing but its own few arguments;
//  - a serving probe's answer, when one is read from the bytes, is what
//    stands before its status line, the status line is a whole line that
//    starts with a full stop, and the code is -1 or a number of at most
//    three digits.
#include "conversion/InputAdaptation.h"
#include "conversion/MediaProbe.h"

#include <QStringList>
#include <cmath>
#include <cstdint>

// Last: its check() must not meet the libraries' headers.
#include "FuzzCheck.h"

namespace {

bool same(const orv::MediaInfo& a, const orv::MediaInfo& b) {
    if (a.durationSeconds != b.durationSeconds || a.streams.size() != b.streams.size())
        return false;
    for (std::size_t i = 0; i < a.streams.size(); ++i) {
        const orv::MediaStream &x = a.streams[i], &y = b.streams[i];
        if (x.type != y.type || x.codec != y.codec || x.width != y.width || x.height != y.height ||
            x.pixelFormat != y.pixelFormat || x.sampleRate != y.sampleRate ||
            x.channels != y.channels || x.coverPicture != y.coverPicture)
            return false;
    }
    return true;
}

void checkAdaptation(const orv::MediaInfo& info, const QStringList& arguments,
                     const QString& container) {
    const QStringList adapted = orv::AdaptArguments(arguments, container, info);
    check(adapted.last() == arguments.last());
    check(adapted.size() >= arguments.size() && adapted.size() <= arguments.size() + 4);
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (adapted[i] == arguments[i])
            continue;
        check(i > 0 && (arguments[i - 1] == QLatin1String("-ar") ||
                        arguments[i - 1] == QLatin1String("-ab")));
        QString value = adapted[i];
        if (value.endsWith(QLatin1Char('k')))
            value.chop(1);
        bool ok = false;
        check(value.toInt(&ok) > 0 && ok);
    }
    for (qsizetype i = arguments.size() - 1; i + 1 < adapted.size(); ++i) {
        const QString& a = adapted[i];
        check(a == QLatin1String("-vf") || a == QLatin1String("-pix_fmt") ||
              a == QLatin1String("yuv420p") || a.startsWith(QLatin1String("pad=")));
    }
}

void checkServedAnswer(QByteArrayView bytes) {
    const std::optional<orv::ServedAnswer> served = orv::ReadServedAnswer(bytes);
    if (!served)
        return;
    const qsizetype at = served->answer.size();
    check(served->length > at && served->length <= bytes.size());
    check(bytes.first(at) == served->answer);
    check(bytes[at] == '.' && bytes[served->length - 1] == '\n');
    check(at == 0 || bytes[at - 1] == '\n');
    check(bytes.sliced(at, served->length - at).count('\n') == 1);
    check(served->code >= -1 && served->code <= 999);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkServedAnswer(bytes);
    const std::optional<orv::MediaInfo> info = orv::ParseProbeOutput(bytes);
    const std::optional<orv::MediaInfo> again = orv::ParseProbeOutput(bytes);
    check(info.has_value() == again.has_value());
    if (!info)
        return 0;
    check(same(*info, *again));
    if (info->durationSeconds)
        check(std::isfinite(*info->durationSeconds) && *info->durationSeconds > 0);
    for (const orv::MediaStream& s : info->streams) {
        check(s.width >= 0 && s.width <= 65536 && s.height >= 0 && s.height <= 65536);
        check(s.sampleRate >= 0 && s.channels >= 0);
    }
    const QString out = QStringLiteral("/o/out");
    checkAdaptation(*info,
                    {"-y", "-i", "/in", "-vcodec", "libx264", "-b", "800k", "-acodec", "aac", "-ab",
                     "128k", "-ar", "44100", "-ac", "2", out},
                    QStringLiteral("mp4"));
    checkAdaptation(*info,
                    {"-y", "-i", "/in", "-vcodec", "wmv2", "-acodec", "wmav2", "-ab", "16k", "-ar",
                     "16000", out},
                    QStringLiteral("wmv"));
    checkAdaptation(*info,
                    {"-y", "-i", "/in", "-vcodec", "flv", "-acodec", "libmp3lame", "-ab", "128k",
                     "-ar", "32000", out},
                    QStringLiteral("swf"));
    return 0;
}
