#pragma once
// Small pictures drawn at two densities: the file itself for screens of
// device pixel ratio 1, and its "@2x" file (twice the size) for denser ones.
#include <QIcon>
#include <QImage>
#include <QString>

namespace orv {

// The file of `path` to decode for a screen of that device pixel ratio: its
// "@2x" file above 1 where there is one, else the path itself.
QString FileForRatio(const QString& path, qreal ratio);

struct TwoDensityImage {
    QImage normal;  // the file
    QImage doubled; // its "@2x" file; null when there is none
};

// Decodes both files; may run on any thread.
TwoDensityImage ReadTwoDensities(const QString& path);

// An icon holding both, so that it is drawn from the pixels of the denser
// one on a screen of device pixel ratio above 1.
QIcon IconOf(const TwoDensityImage& image);

} // namespace orv
