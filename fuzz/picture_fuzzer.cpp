// Arbitrary bytes through the picture's load and decode, as a loaded file
// goes: a load may refuse them, a decode may fail, nothing else may happen.
#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/jpeg_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TJpegPicture picture;
    try {
        picture.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const EJpegError&) {
        if (!picture.Empty()) std::abort();  // a refused load must leave nothing behind
        return 0;
    }
    if (picture.Width() <= 0 || picture.Height() <= 0 || picture.Width() > TJpegPicture::MaxSide ||
        picture.Height() > TJpegPicture::MaxSide) {
        std::abort();
    }
    const QImage& bitmap = picture.Bitmap();
    if (bitmap.isNull()) {
        if (!picture.DecodeFailed() || picture.DecodeError().empty()) std::abort();
        if (!picture.Bitmap().isNull()) std::abort();  // failed for good
        return 0;
    }
    if (!picture.Decoded() || bitmap.format() != QImage::Format_RGB888 ||
        bitmap.width() != picture.Width() || bitmap.height() != picture.Height()) {
        std::abort();
    }
    // Touch the last row so a short buffer shows up under the address sanitizer.
    volatile unsigned sum = 0;
    const uchar* last = bitmap.constScanLine(bitmap.height() - 1);
    for (int i = 0; i < bitmap.width() * 3; ++i) sum = sum + last[i];
    return 0;
}
