#pragma once
// The check of a downloaded picture: the whole JPEG decoded with libjpeg, any
// warning or error of libjpeg's counted as damage, and the damage placed at the
// offset in the file where libjpeg noticed it, so that the chunk holding it can
// be read again. Needs only the standard library and libjpeg.
//
// Damage shows where libjpeg takes the file apart: in its markers and while it
// entropy-decodes the blocks. A changed bit inside the entropy-coded data may
// decode as valid data for a while, or for good, so the damage can lie well
// before the offset, and a clean result is no proof that every bit arrived.
// A few stray bytes right after the entropy-coded data go unseen: libjpeg
// takes them into its bit buffer as the data's last bits.
// A header declaring more than jpeg::MaxSide per side or jpeg::MaxPixels
// pixels, or a picture of more than jpeg::MaxScans scans, is refused unread
// and counts as damaged.

#include <cstddef>
#include <string>

struct TPictureCheck {
    bool Damaged = false;
    // libjpeg's text of the first warning or error ("Premature end of JPEG
    // file", "Corrupt JPEG data: premature end of data segment"), or the
    // reason of a refusal; empty when clean.
    std::string Message;
    // How many bytes of the file libjpeg had read when it noticed: the damage
    // lies before this offset. 0 for a file that does not start with a JPEG's
    // start-of-image marker, and when clean.
    std::size_t Offset = 0;
    // The file ran out before its end-of-image marker.
    bool EndedEarly = false;
};

enum class TCheckScale {
    // Blocks turned into pixels at 1/8 of the size: libjpeg still
    // entropy-decodes every block, so the check sees the same damage, while
    // the transform and the colour work shrink to a 64th.
    Eighth,
    // Every pixel at full size.
    Full,
};

// Decodes all of data[0, size) with the fast integer transform and plain
// upsampling, into one scratch row.
TPictureCheck CheckPicture(const unsigned char* data, std::size_t size,
                           TCheckScale scale = TCheckScale::Eighth);
