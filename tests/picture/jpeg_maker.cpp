/*
 * Produces JPEG and PNG bytes in memory for the picture tests and finds or patches the segments of
 * a JPEG. A test usually draws a picture, passes it through EncodeJpeg, then uses the offsets from
 * FindLandmarks to cut or alter the result. ScanScript and AddAcBands plan the scans when an exact
 * number is asked for. The functions share no state, and those that change bytes return a new
 * array.
 */
#include "tests/picture/jpeg_maker.h"

#include <jpeglib.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Appends the AC bands of one component: 1..63 cut into `bands` pieces.
void AddAcBands(std::vector<jpeg_scan_info>& script, int component, int bands) {
    int first = 1;
    for (int band = 0; band < bands; ++band) {
        // Each band takes an equal share, rounded down, of the coefficients still left, and the
        // last band ends at 63. Two bands give 1..31 and 32..63; 63 bands give one coefficient
        // each.
        const int last = (band == bands - 1) ? 63 : first + (63 - first + 1) / (bands - band) - 1;
        // Zeroed Ah and Al send the coefficients at full precision in one go. A progressive AC
        // scan may hold one component only.
        jpeg_scan_info scan{};
        scan.comps_in_scan = 1;
        scan.component_index[0] = component;
        scan.Ss = first;
        scan.Se = last;
        script.push_back(scan);
        first = last + 1;
    }
}

std::vector<jpeg_scan_info> ScanScript(int components, int scanCount) {
    const int bands = scanCount - 1;
    // Every component needs at least one AC band and has only 63 coefficients to share out. One
    // component therefore allows 2 to 64 scans, three allow 4 to 190.
    if (bands < components || bands > 63 * components) {
        throw std::invalid_argument("scan count not possible for this picture");
    }
    std::vector<jpeg_scan_info> script;
    // Ss and Se stay 0, so this scan carries just the DC terms of all components. That also makes
    // libjpeg treat the script as progressive.
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) dc.component_index[c] = c;
    script.push_back(dc);
    for (int c = 0; c < components; ++c) {
        // The first components take the remainder. Twelve scans over three components leave 11
        // bands, split 4, 4 and 3.
        AddAcBands(script, c, bands / components + (c < bands % components ? 1 : 0));
    }
    return script;
}

}  // namespace

// The stock error manager ends the process on a libjpeg error, so bad settings stop the test
// program instead of returning empty bytes.
QByteArray EncodeJpeg(const QImage& picture, const TJpegOptions& options) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = options.Cmyk ? 4 : 3;
    info.in_color_space = options.Cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space and overwrite the other settings, so the colour space
    // is set before this call and the options after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.Quality, TRUE);
    if (options.Grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    // The default samples luma 2 x 2 against chroma; a factor of 1 puts all components at the same
    // resolution.
    if (options.FullChroma) {
        info.comp_info[0].h_samp_factor = 1;
        info.comp_info[0].v_samp_factor = 1;
    }
    info.restart_in_rows = options.RestartRows;
    // libjpeg keeps a pointer into this vector, so it must live until compression is finished.
    std::vector<jpeg_scan_info> script;
    if (options.ScanCount > 0) {
        // num_components is final only after the grayscale switch above. An exact scan count takes
        // precedence over Progressive.
        script = ScanScript(info.num_components, options.ScanCount);
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    } else if (options.Progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> cmykRow(std::size_t(rgb.width()) * 4);
    while (info.next_scanline < info.image_height) {
        // QImage pads its rows, so each row is fetched by its own pointer. The cast only suits
        // libjpeg's signature; the row is read, not written.
        JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(int(info.next_scanline)));
        if (options.Cmyk) {
            for (int x = 0; x < rgb.width(); ++x) {
                for (int c = 0; c < 3; ++c)
                    cmykRow[std::size_t(x) * 4 + c] = JSAMPLE(255 - row[x * 3 + c]);
                cmykRow[std::size_t(x) * 4 + 3] = 0;
            }
            row = cmykRow.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    // out and outSize are final only after this call. The bytes are then copied, because libjpeg's
    // buffer has to be released with free.
    jpeg_finish_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

QImage FlatPicture(int width, int height, const QColor& colour) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

QImage QuadrantPicture(QSize size, QPoint split, const std::array<QColor, 4>& colours) {
    // The new image is uninitialised; the four rectangles cover it fully as long as split lies
    // within it.
    QImage picture(size, QImage::Format_RGB888);
    QPainter painter(&picture);
    const int w = size.width();
    const int h = size.height();
    painter.fillRect(QRect(0, 0, split.x(), split.y()), colours[0]);
    painter.fillRect(QRect(split.x(), 0, w - split.x(), split.y()), colours[1]);
    painter.fillRect(QRect(0, split.y(), split.x(), h - split.y()), colours[2]);
    painter.fillRect(QRect(split.x(), split.y(), w - split.x(), h - split.y()), colours[3]);
    return picture;
}

QByteArray PngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

TJpegLandmarks FindLandmarks(const QByteArray& jpeg) {
    TJpegLandmarks marks;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(jpeg.at(i)); };
    qsizetype i = 2;  // after SOI
    while (i + 4 <= jpeg.size() && byte(i) == 0xFF) {
        const unsigned char marker = byte(i + 1);
        // The length counts its own two bytes but not the marker's two, hence the step of 2 +
        // length. A three-component scan header has length 12, so its data starts 14 bytes after
        // the marker.
        const qsizetype length = (qsizetype(byte(i + 2)) << 8) | byte(i + 3);
        if (marker == 0xDB && marks.QuantTable < 0) marks.QuantTable = i;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) marks.FrameHeader = i;
        if (marker == 0xDA) {
            marks.ScanHeader = i;
            marks.ScanData = i + 2 + length;
            break;
        }
        i += 2 + length;
    }
    // Searching from the end also works for progressive files, where the walk above stops at the
    // first of several scans. Without a match the offset stays -1.
    marks.EndMarker = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    return marks;
}

QByteArray WithDeclaredSize(QByteArray jpeg, int width, int height) {
    const qsizetype sof = FindLandmarks(jpeg).FrameHeader;
    if (sof < 0) throw std::invalid_argument("no frame header");
    // FF Cx, length (2), precision (1), height (2), width (2)
    jpeg[sof + 5] = char((height >> 8) & 0xFF);
    // Height comes before width, each with its high byte first: 4097 is stored as 0x10, 0x01.
    // Values above 65535 lose their upper bits.
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char((width >> 8) & 0xFF);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    return path;
}
