#pragma once
// A picture stretched over the whole label, as a label with scaled contents
// shows it, that holds only the copy at the size shown. The file is decoded
// on a thread of its own from the moment the label is made, so the decoding
// runs while the window is still being built; when the label's size changes
// the picture is decoded again once the size has settled, and until then the
// copy it has is stretched.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <future>

namespace orv {

class StretchedPicture : public QLabel {
public:
    explicit StretchedPicture(const QString& path, QWidget* parent = nullptr);
    ~StretchedPicture() override;

    // What the label shows now (empty before it was first painted).
    QPixmap ShownPicture() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showAt(const QImage& picture);
    QImage decode() const;

    QString m_path;
    std::future<QImage> m_firstDecode;
    QPixmap m_shown;
    QTimer m_settled;
};

} // namespace orv
