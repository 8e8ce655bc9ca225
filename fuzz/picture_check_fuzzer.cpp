// Arbitrary bytes through the check of a downloaded picture, at both scales:
// the check must end with a verdict that holds together, and 1/8 scale must
// report exactly what full size reports.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "jpeg/picture_check.h"

namespace {

bool Same(const TPictureCheck& a, const TPictureCheck& b) {
    return a.Damaged == b.Damaged && a.Message == b.Message && a.Offset == b.Offset &&
           a.EndedEarly == b.EndedEarly;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzzsupport::Check;
    const TPictureCheck eighth = CheckPicture(data, size, TCheckScale::Eighth);
    Check(eighth.Damaged == !eighth.Message.empty());
    Check(eighth.Offset <= size);
    Check(eighth.Damaged || (eighth.Offset == 0 && !eighth.EndedEarly));
    Check(Same(eighth, CheckPicture(data, size, TCheckScale::Full)));
    return 0;
}
