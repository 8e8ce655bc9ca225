/*
 * Decodes a JPEG held in memory to packed RGB, turning libjpeg's fatal errors into a result
 * instead of letting them end the process. DecodeJpeg installs two callbacks on a Trap: one jumps
 * back to its setjmp, the other counts warnings. Either leaves Ok false, but after warnings alone
 * the size and pixels are still returned.
 */
#include "tests/sim/jpeg_check.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace simtest {

namespace {

// Mgr must stay the first member: libjpeg hands the callbacks a pointer to it, which they cast
// back to the whole Trap.
struct Trap {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
    int Warnings = 0;
};

[[noreturn]] void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Trap*>(info->err)->Jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    if (level < 0) ++reinterpret_cast<Trap*>(info->err)->Warnings;
}

}  // namespace

DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& bytes) {
    DecodedJpeg result;
    jpeg_decompress_struct info{};
    Trap trap{};
    info.err = jpeg_std_error(&trap.Mgr);
    trap.Mgr.error_exit = OnError;
    trap.Mgr.emit_message = OnMessage;
    if (setjmp(trap.Jump)) {
        jpeg_destroy_decompress(&info);
        return DecodedJpeg{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.Width = static_cast<int>(info.output_width);
    result.Height = static_cast<int>(info.output_height);
    result.Rgb.resize(static_cast<size_t>(result.Width) * result.Height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            result.Rgb.data() + static_cast<size_t>(info.output_scanline) * result.Width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // A warning means libjpeg had to make up for damaged data (e.g. a truncated file).
    result.Ok = trap.Warnings == 0;
    return result;
}

}  // namespace simtest
