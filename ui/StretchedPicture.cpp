#include "ui/StretchedPicture.h"

#include <QImageReader>
#include <QPainter>

namespace orv {

namespace {

// How long the size must stay the same before the picture is decoded again.
constexpr int kSettleMs = 150;

} // namespace

StretchedPicture::StretchedPicture(const QString& path, QWidget* parent)
    : QLabel(parent), m_path(path) {
    m_firstDecode = std::async(std::launch::async, [path] { return QImageReader(path).read(); });
    m_settled.setSingleShot(true);
    m_settled.setInterval(kSettleMs);
    connect(&m_settled, &QTimer::timeout, this, [this] {
        if (m_shown.size() != size()) {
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
    return QImageReader(m_path).read();
}

// The picture scaled to the label, smoothly, as a label with scaled contents
// does it; the whole picture is not kept.
void StretchedPicture::showAt(const QImage& picture) {
    if (picture.isNull() || size().isEmpty()) {
        m_shown = QPixmap();
        return;
    }
    m_shown =
        QPixmap::fromImage(picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void StretchedPicture::paintEvent(QPaintEvent*) {
    if (m_firstDecode.valid())
        showAt(m_firstDecode.get());
    else if (m_shown.isNull())
        showAt(decode());
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    if (m_shown.size() == size()) {
        painter.drawPixmap(0, 0, m_shown);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_shown);
    m_settled.start();
}

} // namespace orv
