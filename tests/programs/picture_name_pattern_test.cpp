// The names a -o pattern gives: its fields at a known time and number, bytes
// kept as they are, and the patterns refused with why.

#include "cli/picture_name_pattern.h"

#include <gtest/gtest.h>

#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// Friday 7 March 2025, 09:05:02, the 66th day of the year.
std::tm KnownTime() {
    std::tm time{};
    time.tm_year = 2025 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 2;
    time.tm_wday = 5;
    time.tm_yday = 65;
    return time;
}

struct PatternCase {
    const char* Name;
    QByteArray Pattern;
    int Number;
    QByteArray Expected;  // the name, when the pattern is taken
    QString Error;        // else why not
    bool HasFields = false;
};

const PatternCase PatternCases[] = {
    {"PlainNameUnchanged", "rimage.jpg", 3, "rimage.jpg", {}, false},
    {"Number", "shot-%n.jpg", 7, "shot-7.jpg", {}, true},
    {"NumberPadded", "shot-%03n.jpg", 7, "shot-007.jpg", {}, true},
    {"NumberLongerThanItsWidth", "%2n", 1234, "1234", {}, true},
    {"DateAndTime", "%Y%m%d-%H%M%S.jpg", 1, "20250307-090502.jpg", {}, true},
    {"DayOfYearAndPercent", "100%%-%j-%n", 2, "100%-066-2", {}, true},
    {"OtherBytesAsTheyAre", "\xff\xfe-%n", 1, "\xff\xfe-1", {}, true},
    {"LonePercentAtTheEnd", "shot%", 1, {}, "a lone % at the end (%% writes a percent sign)"},
    {"UnknownField", "shot-%q", 1, {}, "%q is not a field (%% writes a percent sign)"},
    {"DateWithSlashes", "%D.jpg", 1, {}, "%D is not a field (%% writes a percent sign)"},
    {"TabField", "a%tb", 1, {}, "%t is not a field (%% writes a percent sign)"},
    {"WidthOfATimeField", "%4Y", 1, {}, "a width is for %n only (%4Y)"},
    {"WidthTooLarge", "%11n", 1, {}, "%11n pads to at most 10 digits"},
};

class PicturePattern : public testing::TestWithParam<PatternCase> {};

TEST_P(PicturePattern, NamesOrRefuses) {
    const PatternCase& c = GetParam();
    const TPicturePattern check = CheckPicturePattern(c.Pattern);
    EXPECT_EQ(check.Error, c.Error);
    if (!c.Error.isEmpty()) return;
    EXPECT_EQ(check.HasFields, c.HasFields);
    EXPECT_EQ(PictureName(c.Pattern, c.Number, KnownTime()), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cli, PicturePattern, testing::ValuesIn(PatternCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
