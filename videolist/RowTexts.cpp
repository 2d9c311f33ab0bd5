#include "videolist/RowTexts.h"

#include <algorithm>

namespace orv {

QString PreviewButtonDescription(const VideoRecord& record) {
    if (!record.previewPlaying)
        return record.details.FileName;
    return record.details.FileName + QStringLiteral(u", lejátszás folyamatban");
}

QString BusyBarDescription(const VideoRecord& record) {
    if (!record.busy)
        return QString();
    QString remaining;
    if (record.remainingSeconds) {
        const auto total = static_cast<qint64>(std::max(0.0, *record.remainingSeconds) + 0.5);
        const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
        const QString clock =
            hours > 0 ? QStringLiteral("%1:%2:%3")
                            .arg(hours)
                            .arg(minutes, 2, 10, QLatin1Char('0'))
                            .arg(seconds, 2, 10, QLatin1Char('0'))
                      : QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
        remaining = QStringLiteral(u"Hátralévő idő: ") + clock;
    }
    if (record.paused)
        return remaining.isEmpty() ? QStringLiteral(u"Szüneteltetve")
                                   : QStringLiteral(u"Szüneteltetve. ") + remaining;
    return remaining;
}

QString ResultPictureName(const VideoRecord& record) {
    switch (record.result) {
    case ResultPicture::Success:
        return QStringLiteral(u"Sikeres konvertálás");
    case ResultPicture::Failure:
        return QStringLiteral(u"Sikertelen konvertálás");
    case ResultPicture::None:
        break;
    }
    return QString();
}

QString ResultAnnouncement(const VideoRecord& record) {
    QString text = record.details.FileName + QStringLiteral(": ") +
                   (record.ShowsSuccess() ? QStringLiteral(u"a konvertálás sikerült.")
                                          : QStringLiteral(u"a konvertálás nem sikerült."));
    if (!record.ShowsSuccess() && !record.resultReason.isEmpty())
        text += u' ' + record.resultReason;
    return text;
}

QString ResultNotice(const VideoRecord& record) {
    if (record.ShowsSuccess())
        return record.details.FileName + QStringLiteral(u": kész");
    QString reason = record.resultReason.trimmed();
    const QString error = QStringLiteral(u"Hiba: ");
    if (reason.startsWith(error))
        reason.remove(0, error.size());
    QString text = record.details.FileName + QStringLiteral(u": nem sikerült");
    if (!reason.isEmpty())
        text += QStringLiteral(", ") + reason;
    return text;
}

QString BatchEndNotice(int converted, int failed) {
    return QStringLiteral(u"%1 videó kész, %2 hiba").arg(converted).arg(failed);
}

} // namespace orv
