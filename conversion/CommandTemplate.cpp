#include "conversion/CommandTemplate.h"

namespace orv {

namespace {

// The first entry of a list, or no entry at all, means "the default".
bool isDefault(const ListChoice& choice) {
    return choice.index <= 0;
}

QString sampleRatePiece(const ListChoice& c) {
    return isDefault(c) ? QStringLiteral(" -ar 44100") : QStringLiteral(" -ar ") + c.text;
}

QString audioBitratePiece(const ListChoice& c) {
    return isDefault(c) ? QStringLiteral(" -ab 128k")
                        : QStringLiteral(" -ab ") + c.text + QLatin1Char('k');
}

QString frameRatePiece(const ListChoice& c) {
    // With no entry selected the list's first entry stands in.
    return QStringLiteral("-r ") + (c.index < 0 ? QStringLiteral("12.5") : c.text);
}

QString videoBitratePiece(const ListChoice& c) {
    return isDefault(c) ? QStringLiteral("-b 800k")
                        : QStringLiteral("-b ") + c.text + QLatin1Char('k');
}

QString frameSizePiece(const ListChoice& c) {
    return isDefault(c) ? QString() : QStringLiteral("-s ") + c.text;
}

QString sizeLimitPiece(const ListChoice& c) {
    if (isDefault(c))
        return {};
    bool ok = false;
    const qint64 megabytes = c.text.toLongLong(&ok);
    if (!ok)
        return {};
    return QStringLiteral("-fs ") + QString::number(megabytes * 1048576LL);
}

} // namespace

QString BuildCommandTemplate(const TVideoAudioCodecs& preset, const TemplateOptions& o) {
    // Every piece is worked out before anything is joined.
    const QString sample = sampleRatePiece(o.sampleRate);
    const QString audioBitrate = audioBitratePiece(o.audioBitrate);
    const QString frameRate = frameRatePiece(o.frameRate);
    const QString videoBitrate = videoBitratePiece(o.videoBitrate);
    const QString frameSize = frameSizePiece(o.frameSize);
    const QString sizeLimit = sizeLimitPiece(o.maxFileSize);

    // Each piece with the blanks and tabs that follow it.
    return QStringLiteral("\t\t-y -i <input_file> \t\t") + preset.VideoCodecArgs +
           QStringLiteral(" \t\t") + videoBitrate + QStringLiteral("  \t\t") + frameRate +
           QStringLiteral(" \t\t ") + preset.AudioCodecArgs + QStringLiteral(" \t\t") +
           audioBitrate + QStringLiteral(" \t\t") + sample + QStringLiteral(" \t\t-ac 2 \t\t") +
           frameSize + QStringLiteral(" \t\t") + sizeLimit +
           QStringLiteral(" \t\t<output_file> \t");
}

} // namespace orv
