#pragma once
// Colour comparisons for decoded and rendered pictures.

#include <QColor>
#include <QImage>
#include <QRect>

// JPEG keeps flat areas within a few levels; rendering keeps them exact.
constexpr int JpegTolerance = 10;

bool Near(const QColor& actual, const QColor& expected, int tolerance = JpegTolerance);
int CountNear(const QImage& image, const QRect& area, const QColor& colour,
              int tolerance = JpegTolerance);
// Smallest rectangle holding every pixel near colour; null when there is none.
QRect BoundingBoxNear(const QImage& image, const QColor& colour, int tolerance = JpegTolerance);
