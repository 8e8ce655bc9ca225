/*
 * Compresses a raster row by row into a buffer that libjpeg allocates, then copies it into a
 * vector. Errors inside libjpeg come back by longjmp and leave as exceptions.
 */
#include "sim/jpeg_encoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <stdexcept>

namespace sim {

namespace {

// Mgr must stay the first member: the handler casts its address back to the whole struct.
struct TErrorTrap {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

// Must not return to libjpeg; the default handler would end the process.
[[noreturn]] void OnJpegError(j_common_ptr info) {
    auto* trap = reinterpret_cast<TErrorTrap*>(info->err);
    std::longjmp(trap->Jump, 1);
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                int quality) {
    // The cast comes first so that the product is not computed in int.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3)
        throw std::runtime_error("EncodeJpeg: raster too small");

    jpeg_compress_struct info{};
    TErrorTrap trap{};
    info.err = jpeg_std_error(&trap.Mgr);
    trap.Mgr.error_exit = OnJpegError;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Armed before the first libjpeg call that can fail.
    if (setjmp(trap.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        throw std::runtime_error("EncodeJpeg: libjpeg failed");
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and must precede the quality call, which it would
    // override.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> result(out, out + outSize);
    jpeg_destroy_compress(&info);
    std::free(out);
    return result;
}

}  // namespace sim
