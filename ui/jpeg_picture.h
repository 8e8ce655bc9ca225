#pragma once
// A JPEG picture on libjpeg (through jpeg/jpeg_decompression.h): loading keeps the compressed bytes
// and reads the header; the first Bitmap() call decodes the whole picture at full scale into 24-bit
// RGB, once. Every libjpeg error is a failure of that load or decode only: libjpeg's process-ending
// error handler is replaced and its warnings go nowhere.
//
// What counts as a failure:
// - Load: libjpeg rejects the header; the header is cut short or damaged; the
//   picture is wider or higher than MaxSide or has more than MaxPixels pixels;
//   the data exceeds MaxBytes. Load throws EJpegError and the picture keeps
//   what it held before.
// - Decode: libjpeg reports an error or any sign of lost or damaged pixel data
//   (the stream ends before its end-of-image marker, even if only that marker
//   is missing; a marker or bad code inside the entropy-coded data; an invalid
//   progression), more than MaxScans scans, or a colour space that cannot be
//   turned into RGB. Bitmap() then returns a null image, for good: no half
//   picture is kept and the decode is not tried again.
// Harmless warnings (unknown JFIF revision or Adobe transform code, stray
// bytes between segments, a bad ICC marker) do not fail a decode.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "jpeg/jpeg_decompression.h"

// Exceptions carry the prefix E.
class EJpegError : public std::runtime_error {  // NOLINT(readability-identifier-naming)
  public:
    using std::runtime_error::runtime_error;
};

class TJpegPicture {
  public:
    static constexpr int MaxSide = jpeg::MaxSide;
    static constexpr long long MaxPixels = jpeg::MaxPixels;
    static constexpr qsizetype MaxBytes = 64 * 1024 * 1024;
    static constexpr int MaxScans = jpeg::MaxScans;

    // Reads the whole file into memory, then as LoadFromBytes.
    void LoadFromFile(const QString& path);
    // Takes the compressed picture and reads its header.
    void LoadFromBytes(const QByteArray& bytes);

    bool Empty() const { return bytes_.isEmpty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The picture decoded into QImage::Format_RGB888, decoding it on the first
    // call. A null image when nothing is loaded or the decode failed.
    const QImage& Bitmap();
    bool Decoded() const { return state_ == TDecodeState::Decoded; }
    bool DecodeFailed() const { return state_ == TDecodeState::Failed; }
    // libjpeg's (or our own) reason for a failed decode.
    const std::string& DecodeError() const { return decodeError_; }

  private:
    enum class TDecodeState { NotDecoded, Decoded, Failed };

    void Decode();

    QByteArray bytes_;
    int width_ = 0;
    int height_ = 0;
    TDecodeState state_ = TDecodeState::NotDecoded;
    QImage bitmap_;
    std::string decodeError_;
};
