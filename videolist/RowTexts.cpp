#include "videolist/RowTexts.h"

namespace orv {

QString PreviewButtonDescription(const VideoRecord& record) {
    if (!record.previewPlaying)
        return record.details.FileName;
    return record.details.FileName + QStringLiteral(u", lejátszás folyamatban");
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

} // namespace orv
