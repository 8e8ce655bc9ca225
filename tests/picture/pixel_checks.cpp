/*
 * Compares colours channel by channel within a tolerance, and builds on that to count matching
 * pixels or find the rectangle around them.
 */
#include "tests/picture/pixel_checks.h"

#include <cstdlib>

bool Near(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

int CountNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int count = 0;
    // Clipping keeps pixelColor within the image; an area wholly outside counts as 0.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (Near(image.pixelColor(x, y), colour, tolerance)) ++count;
        }
    }
    return count;
}

QRect BoundingBoxNear(const QImage& image, const QColor& colour, int tolerance) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Uniting with a null rectangle gives the other one, so the first match starts the
            // box.
            if (Near(image.pixelColor(x, y), colour, tolerance)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}
