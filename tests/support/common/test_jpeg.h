#pragma once
// Small real JPEG pictures for tests that download one and have it checked:
// a picture of a few blocks, filled up to an exact size with comment
// segments right after its start marker, where any bytes may stand.

#include <QByteArray>

namespace testsupport {

// A width x height picture (a pattern that changes with seed) at quality 75.
QByteArray EncodedPicture(int width, int height, int seed = 0);
// A picture of exactly size bytes, at least 1500: a small picture behind
// comment segments. Offsets from CommentStart to size - 1000 hold comment
// bytes, free to be overwritten.
QByteArray JpegOfSize(int size, int seed = 0);
constexpr int CommentStart = 6;

}  // namespace testsupport
