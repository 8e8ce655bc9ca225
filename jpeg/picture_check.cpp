/*
 * Decodes a JPEG fed byte by byte and turns the outcome into one verdict with an offset. DecodeAll
 * takes the steps in order, stops at the first that fails and overwrites the same row each time,
 * as the pixels are not wanted. CheckPicture then asks the same decompression object what was
 * noted.
 */
#include "jpeg/picture_check.h"

#include <cstdio>
#include <vector>

#include "jpeg/jpeg_decompression.h"

// jpeglib.h needs FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// Steps through the whole picture; false where libjpeg (or a bound) stopped it.
bool DecodeAll(jpeg::TJpegDecompression& decompression, TCheckScale scale, std::string& refusal) {
    if (!decompression.ReadHeader()) return false;
    jpeg_decompress_struct& info = decompression.Info();
    refusal = jpeg::SizeRefusal(info.image_width, info.image_height);
    if (!refusal.empty()) return false;
    // Set between the two steps: ReadHeader fills in libjpeg's defaults, and Start fixes the
    // output size from these fields.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.scale_num = 1;
    info.scale_denom = scale == TCheckScale::Eighth ? 8 : 1;
    if (!decompression.Start()) return false;
    // At Eighth, a three-component picture 1024 wide needs 128 * 3 = 384 bytes.
    std::vector<unsigned char> row(std::size_t(info.output_width) *
                                   std::size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
        if (!decompression.ReadRow(row.data())) return false;
    }
    return decompression.Finish();
}

}  // namespace

TPictureCheck CheckPicture(const unsigned char* data, std::size_t size, TCheckScale scale) {
    jpeg::TJpegDecompression decompression(data, size, jpeg::TWarningRule::NoteAll,
                                           jpeg::TFeed::ByteByByte);
    std::string refusal;
    const bool decoded = DecodeAll(decompression, scale, refusal);

    TPictureCheck check;
    check.EndedEarly = decompression.EndedEarly();
    check.Message = decompression.Problem();
    // Under NoteAll a picture can decode to its end and still have a warning noted, so the message
    // is asked before decoded.
    if (!check.Message.empty()) {
        // libjpeg has read two bytes by the time it misses the start-of-image marker, yet the
        // fault lies at 0.
        check.Offset =
            decompression.ProblemCode() == JERR_NO_SOI ? 0 : decompression.ProblemOffset();
    } else if (!refusal.empty()) {
        check.Message = refusal;
        check.Offset = decompression.BytesGiven();
    } else if (!decoded) {
        check.Message = "libjpeg stopped before the end of the picture";
        check.Offset = decompression.BytesGiven();
    }
    check.Damaged = !check.Message.empty();
    return check;
}
