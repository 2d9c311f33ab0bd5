/*
 * Finds a picture's "@2x" file by name, decodes the pair and joins them in an icon. Decoding
 * yields QImage, which works off the GUI thread; IconOf() makes pixmaps and belongs on the GUI
 * thread.
 */
#include "ui/TwoDensities.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace orv {

QString FileForRatio(const QString& path, qreal ratio) {
    if (ratio <= 1.0)
        return path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= path.lastIndexOf(QLatin1Char('/')))
        return path;
    QString doubled = path;
    doubled.insert(dot, QLatin1String("@2x"));
    return QFileInfo::exists(doubled) ? doubled : path;
}

TwoDensityImage ReadTwoDensities(const QString& path) {
    TwoDensityImage image;
    image.normal = QImageReader(path).read();
    const QString doubled = FileForRatio(path, 2.0);
    if (doubled != path)
        image.doubled = QImageReader(doubled).read();
    return image;
}

QIcon IconOf(const TwoDensityImage& image) {
    QIcon icon(QPixmap::fromImage(image.normal));
    if (!image.doubled.isNull()) {
        QPixmap doubled = QPixmap::fromImage(image.doubled);
        // Without this the icon would take it for a picture of twice the logical size.
        doubled.setDevicePixelRatio(2.0);
        icon.addPixmap(doubled);
    }
    return icon;
}

} // namespace orv
