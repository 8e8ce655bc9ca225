// The monitor's line conversion, and the received bytes' text read back
// through it, as pure functions.

#include "camera/hex_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "camera/hex_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the C library makes of the token, narrowed to a signed 32-bit result.
int32_t ReferenceValue(const std::string& token) {
    const long value = std::strtol(token.c_str(), nullptr, 16);
    return static_cast<int32_t>(std::clamp<long>(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFF); }

// Cases are named by their index: the values themselves hold pointers.
template <class Case>
std::string CaseIndex(const testing::TestParamInfo<Case>& info) {
    return std::to_string(info.index);
}

struct LineCase {
    const char16_t* Line;
    Bytes Parsed;
};

class LineBytesTable : public testing::TestWithParam<LineCase> {};

TEST_P(LineBytesTable, EachTokenGivesOneByte) {
    const LineCase& c = GetParam();
    EXPECT_EQ(HexLine::LineBytes(QString::fromUtf16(c.Line)), c.Parsed)
        << QString::fromUtf16(c.Line).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBytesTable,
    testing::Values(LineCase{u"1FF", {0xFF}}, LineCase{u"0x41", {0x41}}, LineCase{u"0X4a", {0x4A}},
                    LineCase{u"-1", {0xFF}}, LineCase{u"+7f", {0x7F}}, LineCase{u"-0x10", {0xF0}},
                    LineCase{u"zz", {0x00}}, LineCase{u"4z", {0x04}}, LineCase{u"0x", {0x00}},
                    LineCase{u"0xg1", {0x00}}, LineCase{u"-", {0x00}},
                    // Nine digits, above the 32-bit range: clamped to 0x7FFFFFFF.
                    LineCase{u"123456789", {0xFF}}, LineCase{u"FFFFFF80", {0xFF}},
                    LineCase{u"80000000", {0xFF}}, LineCase{u"-80000000", {0x00}},
                    LineCase{u"-80000001", {0x00}}, LineCase{u"-7FFFFF81", {0x7F}},
                    LineCase{u"0000000000000000041", {0x41}},
                    LineCase{u"10000000000000041", {0xFF}}, LineCase{u"-10000000000000041", {0x00}},
                    // A tab ends a number but separates nothing.
                    LineCase{u"11\t22", {0x11}}, LineCase{u"11\t 22", {0x11, 0x22}},
                    // Blanks and control characters before, between and after.
                    LineCase{u"  41   42 ", {0x41, 0x42}}, LineCase{u"\t\r41 42\n", {0x41, 0x42}},
                    LineCase{u"56 00 11 00", {0x56, 0x00, 0x11, 0x00}},
                    LineCase{u"1 \x01 2", {0x01, 0x02}},
                    // A character above 32 that is no digit is a token of its own.
                    LineCase{u"41 \u3000 42", {0x41, 0x00, 0x42}}, LineCase{u"\uff41", {0x00}},
                    LineCase{u"", {}}, LineCase{u"    ", {}}, LineCase{u" \t\r\n\x01 ", {}}),
    CaseIndex<LineCase>);

// Random tokens from the characters that matter to the conversion.
class TokenMaker {
  public:
    explicit TokenMaker(uint32_t seed) : random_(seed) {}

    // leadingSpace: whether the token may begin with white space.
    std::string Make(bool leadingSpace) {
        std::string token;
        if (leadingSpace && Chance(4)) token += Pick(" \t\n\v\f\r", Below(3) + 1);
        if (Chance(3)) token += Chance(2) ? '-' : '+';
        if (Chance(3))
            token += Chance(2) ? "0x" : "0X";
        else if (Chance(6))
            token += '0';
        if (Chance(8)) {
            // A long run whose low digits alone would fit in 32 bits.
            token += Pick("123456789abcdefABCDEF", 1) + std::string(Below(24), '0');
            token += Pick("0123456789abcdefABCDEF", Below(5));
        } else {
            token += Pick("0123456789abcdefABCDEF", Below(Chance(5) ? 30 : 10));
        }
        if (Chance(3)) token += Pick("gGxXzZ-+.\t\x01\x7f\x80\xff", 1);
        if (Chance(3)) token += Pick("0123456789abcdefABCDEF", Below(6));
        if (Chance(10)) token = Pick("0123456789abcdefxX+-g \t", Below(8));
        return token;
    }

  private:
    bool Chance(int oneIn) { return Below(oneIn) == 0; }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string Pick(const std::string& alphabet, int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += alphabet[Below(static_cast<int>(alphabet.size()))];
        return s;
    }

    std::mt19937 random_;
};

class AgainstCLibrary : public testing::Test {
  protected:
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(AgainstCLibrary, TokenValueMatchesStrtolClampedTo32Bits) {
    TokenMaker maker(20240601);
    for (int i = 0; i < 20000; ++i) {
        const std::string token = maker.Make(true);
        ASSERT_EQ(HexLine::TokenValue(QString::fromLatin1(token)), ReferenceValue(token))
            << "token #" << i << " \"" << token << "\"";
    }
}

TEST_F(AgainstCLibrary, LineOfRandomTokensGivesTheirLowBytesInOrder) {
    TokenMaker maker(77);
    std::mt19937 random(5);
    auto blanks = [&](int most) { return std::string(random() % (most + 1), ' '); };
    for (int line = 0; line < 2000; ++line) {
        std::string text = blanks(3);
        Bytes expected;
        const int tokens = 1 + static_cast<int>(random() % 12);
        for (int t = 0; t < tokens; ++t) {
            std::string token;
            // Inside a line a token starts after the blanks are trimmed away
            // and ends at the next blank.
            do {
                token = maker.Make(false);
            } while (token.empty() || static_cast<unsigned char>(token[0]) <= 32 ||
                     token.find(' ') != std::string::npos);
            text += token;
            text += t + 1 < tokens ? " " + blanks(2) : blanks(3);
            expected.push_back(LowByte(ReferenceValue(token)));
        }
        ASSERT_EQ(HexLine::LineBytes(QString::fromLatin1(text)), expected)
            << "line #" << line << " \"" << text << "\"";
    }
}

// The line "00 01 02 ... " of count tokens, the byte i being i mod 256.
QString CountingLine(int count, Bytes* bytes) {
    QString line;
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i % 256);
        bytes->push_back(byte);
        line += QString::number(byte, 16);
        line += QLatin1String(i % 7 == 0 ? "  " : " ");
    }
    return line;
}

struct PackageCase {
    int Tokens;
    int RefuseFromCall;      // 1-based call the writer refuses from; 0: never
    std::vector<int> Calls;  // byte counts handed to the writer, in order
    int Taken;
};

class SendLinePackages : public testing::TestWithParam<PackageCase> {};

TEST_P(SendLinePackages, ConsecutivePackagesOfAtMostTheBufferSize) {
    const PackageCase& c = GetParam();
    Bytes bytes;
    const QString line = CountingLine(c.Tokens, &bytes);

    std::vector<int> calls;
    Bytes written;
    const int taken = HexLine::SendLine(line, [&](const uint8_t* data, int count) {
        calls.push_back(count);
        const bool refuse =
            c.RefuseFromCall > 0 && static_cast<int>(calls.size()) >= c.RefuseFromCall;
        if (refuse || count == 0) return 0;
        written.insert(written.end(), data, data + count);
        return count;
    });

    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(taken, c.Taken);
    // What was taken is the start of the line, in order, without gaps.
    ASSERT_LE(written.size(), bytes.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes.begin()));
    if (c.RefuseFromCall == 0) {
        EXPECT_EQ(written, bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendLinePackages,
    testing::Values(PackageCase{0, 0, {0}, 0}, PackageCase{1, 0, {1}, 1},
                    PackageCase{999, 0, {999}, 1}, PackageCase{1000, 0, {1000}, 1},
                    PackageCase{1001, 0, {1000, 1}, 2}, PackageCase{2500, 0, {1000, 1000, 500}, 3},
                    PackageCase{2500, 2, {1000, 1000}, 1}, PackageCase{4, 1, {4}, 0}),
    CaseIndex<PackageCase>);

struct TextCase {
    Bytes Input;
    const char* Text;
};

class HexTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(HexTextTable, UpperCaseDigitPairsBetweenSingleBlanks) {
    const TextCase& c = GetParam();
    EXPECT_EQ(Vc0706::HexText(c.Input.data(), static_cast<int>(c.Input.size())),
              QString::fromLatin1(c.Text));
}

INSTANTIATE_TEST_SUITE_P(Cases, HexTextTable,
                         testing::Values(TextCase{{}, ""}, TextCase{{0x00}, "00"},
                                         TextCase{{0x76, 0x0A, 0xFF}, "76 0A FF"},
                                         TextCase{{0xAB, 0xcd, 0x10, 0x01}, "AB CD 10 01"}),
                         CaseIndex<TextCase>);

TEST(HexText, EveryByteValueReadsBackThroughTheLineConversion) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    const QString text = Vc0706::HexText(all.data(), static_cast<int>(all.size()));
    EXPECT_EQ(text.size(), 256 * 3 - 1);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(HexLine::LineBytes(text), all);
}

}  // namespace
