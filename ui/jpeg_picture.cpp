/*
 * Keeps a JPEG as compressed bytes and turns it into an RGB image on demand. A load runs from file
 * to byte array to a header-only pass that settles the size. The pixels come from a second, fresh
 * decompression when Bitmap() first asks. The two passes share just the stored bytes, width and
 * height, and state_ limits decoding to one attempt per load.
 */
#include "ui/jpeg_picture.h"

#include <QFile>
#include <cstdio>
#include <utility>

#include "jpeg/jpeg_decompression.h"

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

namespace {

const unsigned char* DataOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// Callers take an empty string as success, so a failure without words must still get some text
// here.
std::string FailureOf(const jpeg::TJpegDecompression& decompression) {
    std::string problem = decompression.Problem();
    return problem.empty() ? std::string("libjpeg stopped before the end") : problem;
}

std::string DataSizeProblem(qsizetype size) {
    if (size <= TJpegPicture::MaxBytes) return {};
    return "JPEG data of more than " + std::to_string(TJpegPicture::MaxBytes) + " bytes refused";
}

// Decodes the whole picture, of the size its header gave at load, into image;
// the reason when that fails.
std::string DecodeRgb(const QByteArray& bytes, int width, int height, QImage& image) {
    jpeg::TJpegDecompression decompression(DataOf(bytes), std::size_t(bytes.size()),
                                           jpeg::TWarningRule::StopAtHarmful);
    if (!decompression.ReadHeader()) return FailureOf(decompression);
    jpeg_decompress_struct& info = decompression.Info();
    // Output settings must stand between ReadHeader() and Start(), which fixes them. Scale 1/1
    // makes the output size equal the header's, as the check below expects.
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = 1;
    if (!decompression.Start()) return FailureOf(decompression);
    // Each row is written straight into the image, so a wider row or a fourth component would run
    // past its end.
    if (info.output_width != JDIMENSION(width) || info.output_height != JDIMENSION(height) ||
        info.output_components != 3) {
        return "JPEG picture decodes to an unexpected size or layout";
    }
    image = QImage(width, height, QImage::Format_RGB888);
    if (image.isNull()) {
        return "no memory for a " + std::to_string(width) + " x " + std::to_string(height) +
               " picture";
    }
    while (info.output_scanline < info.output_height) {
        // QImage pads rows to 4 bytes: a width of 5 has 15 pixel bytes but a 16-byte stride, hence
        // bytesPerLine() and not width * 3.
        unsigned char* row = image.bits() + qsizetype(info.output_scanline) * image.bytesPerLine();
        if (!decompression.ReadRow(row)) return FailureOf(decompression);
    }
    // On failure here image is already filled; the caller must go by the returned reason.
    if (!decompression.Finish()) return FailureOf(decompression);
    return {};
}

}  // namespace

void TJpegPicture::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EJpegError("cannot open " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    }
    std::string problem = DataSizeProblem(file.size());
    if (!problem.empty()) throw EJpegError(problem);
    QByteArray bytes;
    bytes.reserve(file.size());
    char chunk[64 * 1024];
    qint64 got = 0;
    // Read in pieces rather than trusting size(): a device may report 0 and
    // never end.
    while ((got = file.read(chunk, sizeof chunk)) > 0) {
        // Checked before appending, so bytes never grows beyond MaxBytes.
        problem = DataSizeProblem(bytes.size() + got);
        if (!problem.empty()) throw EJpegError(problem);
        bytes.append(chunk, got);
    }
    if (got < 0) {
        throw EJpegError("cannot read " + path.toStdString() + ": " +
                         file.errorString().toStdString());
    }
    LoadFromBytes(bytes);
}

void TJpegPicture::LoadFromBytes(const QByteArray& bytes) {
    std::string problem = DataSizeProblem(bytes.size());
    if (!problem.empty()) throw EJpegError(problem);
    int width = 0;
    int height = 0;
    {
        jpeg::TJpegDecompression decompression(DataOf(bytes), std::size_t(bytes.size()),
                                               jpeg::TWarningRule::StopAtHarmful);
        if (!decompression.ReadHeader()) {
            problem = FailureOf(decompression);
        } else {
            const jpeg_decompress_struct& info = decompression.Info();
            problem = jpeg::SizeRefusal(info.image_width, info.image_height);
            width = int(info.image_width);
            height = int(info.image_height);
        }
    }
    if (!problem.empty()) throw EJpegError(problem);

    // Nothing in the object has changed up to here, so a throw above leaves the former picture
    // whole. Resetting state_ is what lets Bitmap() decode the new bytes.
    bytes_ = bytes;
    width_ = width;
    height_ = height;
    state_ = TDecodeState::NotDecoded;
    bitmap_ = QImage();
    decodeError_.clear();
}

// The reference is to the member, so a later load changes what it shows.
const QImage& TJpegPicture::Bitmap() {
    if (state_ == TDecodeState::NotDecoded && !Empty()) Decode();
    return bitmap_;
}

void TJpegPicture::Decode() {
    QImage image;
    std::string problem = DecodeRgb(bytes_, width_, height_, image);
    if (problem.empty()) {
        bitmap_ = std::move(image);
        state_ = TDecodeState::Decoded;
    } else {
        bitmap_ = QImage();
        decodeError_ = std::move(problem);
        state_ = TDecodeState::Failed;
    }
}
