#pragma once
// A picture stretched over the whole label, as a label with scaled contents
// shows it, that holds only the copy at the size shown. The file is decoded
// on a thread of its own from the moment the label is made, so the decoding
// runs while the window is still being built; when the label's size changes
// the picture is decoded again once the size has settled, and until then the
// copy it has is stretched. The copy is made in the screen's pixels (from
// the picture's "@2x" file on a screen of device pixel ratio above 1), so the
// picture stays sharp on a dense screen. The label is decoration: it takes
// no focus, and tells a screen reader that it is the background picture.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <future>

namespace orv {

class StretchedPicture : public QLabel {
    Q_OBJECT
public:
    explicit StretchedPicture(const QString& path, QWidget* parent = nullptr);
    ~StretchedPicture() override;

    // What the label shows now (empty before it was first painted), in
    // device pixels: its device pixel ratio is the screen's.
    QPixmap ShownPicture() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showAt(const QImage& picture);
    QImage decode() const;
    QSize deviceSize() const;

    QString m_path;
    QString m_firstFile;
    std::future<QImage> m_firstDecode;
    QPixmap m_shown;
    QTimer m_settled;
};

} // namespace orv
