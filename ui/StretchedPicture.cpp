#include "ui/StretchedPicture.h"

#include "ui/TwoDensities.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace orv {

namespace {

// How long the size must stay the same before the picture is decoded again.
constexpr int kSettleMs = 150;

// What a screen reader is told of the picture: a picture, named as the
// background, with nothing to do.
QAccessibleInterface* backgroundAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("orv::StretchedPicture") || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic,
                                 QStringLiteral("háttérkép"));
}

} // namespace

StretchedPicture::StretchedPicture(const QString& path, QWidget* parent)
    : QLabel(parent), m_path(path) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(backgroundAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("háttérkép"));
    // The screen the window will be shown on is not known yet: the
    // program's ratio is the best guess, and a wrong one is decoded again.
    m_firstFile = FileForRatio(path, qGuiApp->devicePixelRatio());
    m_firstDecode =
        std::async(std::launch::async, [file = m_firstFile] { return QImageReader(file).read(); });
    m_settled.setSingleShot(true);
    m_settled.setInterval(kSettleMs);
    connect(&m_settled, &QTimer::timeout, this, [this] {
        if (m_shown.size() != deviceSize()) {
            showAt(decode());
            update();
        }
    });
}

StretchedPicture::~StretchedPicture() {
    if (m_firstDecode.valid())
        m_firstDecode.wait();
}

QImage StretchedPicture::decode() const {
    return QImageReader(FileForRatio(m_path, devicePixelRatioF())).read();
}

// The label's size in the screen's pixels.
QSize StretchedPicture::deviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(static_cast<int>(std::ceil(width() * ratio)),
                 static_cast<int>(std::ceil(height() * ratio)));
}

// The picture scaled to the label, smoothly, as a label with scaled contents
// does it; the whole picture is not kept.
void StretchedPicture::showAt(const QImage& picture) {
    const QSize target = deviceSize();
    if (picture.isNull() || target.isEmpty()) {
        m_shown = QPixmap();
        return;
    }
    m_shown =
        QPixmap::fromImage(picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_shown.setDevicePixelRatio(devicePixelRatioF());
}

void StretchedPicture::paintEvent(QPaintEvent*) {
    if (m_firstDecode.valid()) {
        const QImage first = m_firstDecode.get();
        showAt(m_firstFile == FileForRatio(m_path, devicePixelRatioF()) ? first : decode());
    } else if (m_shown.isNull())
        showAt(decode());
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    if (m_shown.size() == deviceSize() && m_shown.devicePixelRatio() == devicePixelRatioF()) {
        painter.drawPixmap(0, 0, m_shown);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_shown);
    m_settled.start();
}

} // namespace orv
