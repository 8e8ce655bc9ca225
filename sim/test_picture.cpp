/*
 * Paints a frame as raw RGB, optionally reduces it to grey, then encodes it as JPEG and pads the
 * result. The painting goes in layers, so each later one covers what lies under it: bars, grained
 * gradient, moving bar, and the two text lines last. The pixels depend only on the size and the
 * frame number, so a test can draw the same frame again and compare. The mapping from compression
 * byte to quality stands apart: a caller applies it first and passes the quality in.
 */
#include "sim/test_picture.h"

#include <algorithm>
#include <string>

#include "sim/glyph_font.h"
#include "sim/jpeg_encoder.h"
#include "sim/jpeg_padding.h"

namespace sim {

namespace {

// Compression bytes and the qualities they give; in between, a straight line.
constexpr int DefaultCompression = 0x35;
constexpr int BestQuality = 95;   // compression 00
constexpr int WorstQuality = 15;  // compression FF

// Rows from the top, three bytes a pixel, without padding between rows. Rgb must already have
// Width * Height * 3 bytes, since drawing does not resize it.
struct TRaster {
    int Width;
    int Height;
    std::vector<uint8_t> Rgb;

    // Points outside the picture are dropped, so shapes and text may run over an edge, as they do
    // in very small pictures.
    void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return;
        uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void Fill(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) Put(x, y, r, g, b);
    }
};

// Cheap integer hash, gives the texture its grain.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition. The shifts bring high bits down: without them the
    // low six bits the caller takes would repeat every 64 cells.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Glyphs are 5 by 7 cells with one empty column between them, hence the advance of 6. The black
// box leaves one cell free above and below the text. Bit 0x10 of a row is its leftmost cell.
void DrawText(TRaster& img, int x0, int y0, int scale, const std::string& text) {
    const int advance = 6 * scale;
    img.Fill(x0 - scale, y0 - scale, advance * static_cast<int>(text.size()) + scale, 9 * scale, 0,
             0, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto rows = GlyphRows(text[i]);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (rows[row] & (0x10 >> col))
                    img.Fill(x0 + static_cast<int>(i) * advance + col * scale, y0 + row * scale,
                             scale, scale, 255, 255, 255);
    }
}

// Longer numbers are kept whole: 42 in six digits gives 000042, 1234567 stays as it is. The size
// test also keeps the unsigned subtraction from wrapping.
std::string ZeroPadded(int value, int digits) {
    std::string s = std::to_string(value);
    return s.size() >= static_cast<size_t>(digits) ? s : std::string(digits - s.size(), '0') + s;
}

}  // namespace

std::vector<uint8_t> DrawTestPicture(int width, int height, int frameNumber) {
    TRaster img{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};

    // Colour bars over the upper 40 %.
    static const uint8_t Bars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                                       {16, 235, 16},   {235, 16, 235}, {235, 16, 16},
                                       {16, 16, 235},   {16, 16, 16}};
    const int barsHeight = height * 2 / 5;
    for (int i = 0; i < 8; ++i) {
        // Both edges come from the same formula, so neighbours meet without a gap and the last bar
        // ends at the width: for width 100 the edges are 0, 12, 25 and so on to 100.
        const int x0 = width * i / 8;
        const int x1 = width * (i + 1) / 8;
        img.Fill(x0, 0, x1 - x0, barsHeight, Bars[i][0], Bars[i][1], Bars[i][2]);
    }

    // Below: a colour gradient with grain, so the JPEG has a camera-like size.
    for (int y = barsHeight; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Halved coordinates give grains of 2 by 2 pixels; the frame number as seed changes
            // them from frame to frame.
            const uint32_t h = Hash(static_cast<uint32_t>(x / 2), static_cast<uint32_t>(y / 2),
                                    static_cast<uint32_t>(frameNumber));
            // From -32 to 31, the same for all three channels, so it changes brightness; the
            // clamps below catch what leaves 0 to 255.
            const int grain = static_cast<int>(h & 0x3F) - 32;
            const int r = x * 255 / std::max(1, width - 1) + grain;
            const int g = (y - barsHeight) * 255 / std::max(1, height - barsHeight) + grain;
            const int b = 128 + ((x / 16 + y / 16) % 2 ? 40 : -40) + grain;
            img.Put(x, y, static_cast<uint8_t>(std::clamp(r, 0, 255)),
                    static_cast<uint8_t>(std::clamp(g, 0, 255)),
                    static_cast<uint8_t>(std::clamp(b, 0, 255)));
        }
    }

    // The moving bar: a new place at every frame.
    const int barWidth = std::max(4, width / 24);
    // Keeps the whole bar inside: at width 640 it is 26 wide and span is 614, so frame 23 starts
    // at 598 and frame 24 wraps to 10.
    const int span = std::max(1, width - barWidth);
    img.Fill((frameNumber * barWidth) % span, 0, barWidth, height, 250, 250, 250);

    const int scale = std::max(1, width / 160);
    DrawText(img, 4 * scale, height - 30 * scale, 2 * scale, "FRAME " + ZeroPadded(frameNumber, 6));
    DrawText(img, 4 * scale, height - 12 * scale, scale,
             std::to_string(width) + "x" + std::to_string(height) + " VC0706");
    return img.Rgb;
}

// Integer arithmetic, exact at both ends and at the default. Example: 0x80 is 75 above the
// default, 75 * 65 / 202 is 24, so the quality is 56.
int QualityOfCompression(uint8_t compression) {
    const int c = compression;
    if (c <= DefaultCompression)
        return DefaultQuality +
               (DefaultCompression - c) * (BestQuality - DefaultQuality) / DefaultCompression;
    return DefaultQuality -
           (c - DefaultCompression) * (DefaultQuality - WorstQuality) / (0xFF - DefaultCompression);
}

std::vector<uint8_t> MakeTestPicture(int width, int height, int frameNumber, int quality,
                                     bool grey) {
    std::vector<uint8_t> rgb = DrawTestPicture(width, height, frameNumber);
    if (grey) {
        // The luma of each pixel in all three channels (ITU-R BT.601 weights).
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            // The weights add up to 256, so the shift divides by their sum and white stays 255.
            const auto y =
                static_cast<uint8_t>((77 * rgb[i] + 150 * rgb[i + 1] + 29 * rgb[i + 2]) >> 8);
            rgb[i] = rgb[i + 1] = rgb[i + 2] = y;
        }
    }
    std::vector<uint8_t> jpeg = EncodeJpeg(rgb, width, height, quality);
    PadJpegToMultipleOf4(jpeg);
    return jpeg;
}

}  // namespace sim
