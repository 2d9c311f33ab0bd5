#include "conversion/InputAdaptation.h"

#include <cstdlib>
#include <initializer_list>

namespace orv {

namespace {

// Video encoders and what they cannot take (checked with FFmpeg 5.1: mpeg4,
// msmpeg4, mjpeg and flv take odd sizes and convert the pixel format
// themselves).
struct VideoRule {
    const char* encoder;
    bool needsEvenSize;    // fails on an odd width or height
    bool keepsDeepFormats; // encodes a 10-bit or 4:2:2/4:4:4 source as it is,
                           // in a profile most players cannot play
};
constexpr VideoRule kVideoRules[] = {
    {"wmv1", true, false},
    {"wmv2", true, false},
    {"libx264", true, true},
    {"libxvid", true, false},
};

// Audio encoders in a container, and what they take. An empty container
// stands for any; an empty list of rates for any rate.
struct AudioRule {
    const char* encoder;
    const char* container;
    std::initializer_list<int> sampleRates;
    int minKbit; // the lowest audio bit rate the encoder opens with; 0: none
};
const AudioRule kAudioRules[] = {
    // MP3 in FLV: only the rates the format has a code for, and 48000.
    {"libmp3lame", "flv", {11025, 22050, 44100, 48000}, 0},
    // MP3 in SWF: the format's own rates only.
    {"libmp3lame", "swf", {11025, 22050, 44100}, 0},
    {"wmav1", "", {}, 24},
    {"wmav2", "", {}, 24},
};

// The pixel formats that are 8-bit 4:2:0 already.
bool isEightBit420(const QString& format) {
    return format == QLatin1String("yuv420p") || format == QLatin1String("yuvj420p") ||
           format == QLatin1String("nv12");
}

// The value after the first occurrence of option, or -1.
qsizetype valueIndex(const QStringList& arguments, const char* option) {
    const qsizetype at = arguments.indexOf(QLatin1String(option));
    // The last argument is the output, never an option's value.
    return at >= 0 && at + 1 < arguments.size() - 1 ? at + 1 : -1;
}

QString optionValue(const QStringList& arguments, const char* option) {
    const qsizetype at = valueIndex(arguments, option);
    return at < 0 ? QString() : arguments[at];
}

int nearestRate(int rate, std::initializer_list<int> rates) {
    int best = *rates.begin();
    for (int r : rates)
        if (std::abs(r - rate) < std::abs(best - rate))
            best = r;
    return best;
}

} // namespace

QStringList AdaptArguments(const QStringList& arguments, const QString& container,
                           const MediaInfo& input) {
    if (arguments.size() < 2)
        return arguments;
    QStringList result = arguments;
    QStringList added;

    // The encoder converts the video stream it picks itself (the largest
    // picture), so every moving picture of the source counts.
    bool oddSize = false, deepFormat = false;
    for (const MediaStream& s : input.streams) {
        if (s.type != MediaStream::Type::Video || s.coverPicture)
            continue;
        oddSize = oddSize || s.width % 2 || s.height % 2;
        deepFormat = deepFormat || (!s.pixelFormat.isEmpty() && !isEightBit420(s.pixelFormat));
    }
    const QString videoEncoder = optionValue(arguments, "-vcodec");
    for (const VideoRule& rule : kVideoRules) {
        if (videoEncoder != QLatin1String(rule.encoder))
            continue;
        // A frame size the user chose is even, and the encoder gets that.
        const bool sizeChosen = valueIndex(arguments, "-s") >= 0;
        if (rule.needsEvenSize && !sizeChosen && oddSize) {
            // Padding adds one black line at the right or bottom edge and
            // leaves every source pixel as it is; scaling by one pixel would
            // resample, and so soften, the whole picture.
            added << QStringLiteral("-vf") << QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2");
        }
        if (rule.keepsDeepFormats && deepFormat)
            added << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    }

    const QString audioEncoder = optionValue(arguments, "-acodec");
    if (input.FirstAudio()) {
        for (const AudioRule& rule : kAudioRules) {
            if (audioEncoder != QLatin1String(rule.encoder) ||
                (*rule.container &&
                 container.compare(QLatin1String(rule.container), Qt::CaseInsensitive) != 0))
                continue;
            const qsizetype rateAt = valueIndex(result, "-ar");
            bool ok = false;
            const int rate = rateAt < 0 ? 0 : result[rateAt].toInt(&ok);
            if (ok && rule.sampleRates.size() > 0) {
                const int nearest = nearestRate(rate, rule.sampleRates);
                if (nearest != rate)
                    result[rateAt] = QString::number(nearest);
            }
            const qsizetype bitrateAt = valueIndex(result, "-ab");
            if (bitrateAt >= 0 && rule.minKbit > 0) {
                QString value = result[bitrateAt];
                if (value.endsWith(QLatin1Char('k')))
                    value.chop(1);
                const int kbit = value.toInt(&ok);
                if (ok && kbit < rule.minKbit)
                    result[bitrateAt] = QString::number(rule.minKbit) + QLatin1Char('k');
            }
        }
    }

    for (qsizetype i = 0; i < added.size(); ++i)
        result.insert(result.size() - 1, added[i]);
    return result;
}

QStringList ResampledSound(const QStringList& arguments) {
    if (arguments.size() < 2)
        return arguments;
    const QString filter = QStringLiteral("aresample=async=1");
    QStringList result = arguments;
    for (const char* option : {"-af", "-filter:a"}) {
        const qsizetype at = valueIndex(result, option);
        if (at >= 0) {
            result[at] += QLatin1Char(',') + filter;
            return result;
        }
    }
    result.insert(result.size() - 1, QStringLiteral("-af"));
    result.insert(result.size() - 1, filter);
    return result;
}

} // namespace orv
