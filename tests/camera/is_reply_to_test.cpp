// IsReplyTo judges a reply by its byte 0 and its echoed code only.

#include <gtest/gtest.h>

#include <ostream>

#include "camera/camera_link.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// A code that was sent, a five-byte reply header, and whether the header counts as an answer to
// it.
struct ReplyCase {
    const char* Name;
    uint8_t Code;
    uint8_t Reply[5];
    bool Accepted;
};

class IsReplyToTest : public ::testing::TestWithParam<ReplyCase> {};

// Calls the function without a link object or a port, on fixed bytes.
TEST_P(IsReplyToTest, LooksAtTheMarkAndTheEchoAlone) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(Vc0706::TCameraLink::IsReplyTo(c.Code, c.Reply), c.Accepted);
}

// The accepted cases vary bytes 1, 3 and 4, which must not matter. The refused ones break one
// condition at a time: byte 0 differs from 76, or byte 2 differs from the code, even if byte 1
// holds it.
INSTANTIATE_TEST_SUITE_P(
    Replies, IsReplyToTest,
    ::testing::Values(ReplyCase{"Plain", 0x26, {0x76, 0x00, 0x26, 0x00, 0x00}, true},
                      ReplyCase{"StatusSet", 0x26, {0x76, 0x00, 0x26, 0x03, 0x00}, true},
                      ReplyCase{"OtherSerialAndLength", 0x11, {0x76, 0x05, 0x11, 0x00, 0x0B}, true},
                      ReplyCase{"Mark77", 0x26, {0x77, 0x00, 0x26, 0x00, 0x00}, false},
                      ReplyCase{"MarkOfTheFrame", 0x26, {0x56, 0x00, 0x26, 0x00, 0x00}, false},
                      ReplyCase{"OtherCode", 0x42, {0x76, 0x00, 0x37, 0x00, 0x00}, false},
                      ReplyCase{"CodeInByte1", 0x37, {0x76, 0x37, 0x00, 0x00, 0x00}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
