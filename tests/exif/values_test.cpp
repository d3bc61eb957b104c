// Byte strings, field values and number texts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "exif/bytes.h"
#include "exif/decode.h"
#include "exif/digits.h"
#include "exif/number_text.h"
#include "support/jpeg_builder.h"

namespace ordalis {
namespace {

using test::Bytes;

TEST(Bytes, HexTextsAndTheirNumbers) {
  EXPECT_EQ(ToHex(Bytes({0x0A, 0xFF})), "0AFF");
  EXPECT_EQ(ToHex(""), "");
  EXPECT_EQ(HexValue(Bytes({0x01, 0x05})), "&H0105");
  EXPECT_EQ(NumberOf(Bytes({0x01, 0x05})), 261u);
  EXPECT_EQ(HexValue(""), "&H");
  EXPECT_EQ(NumberOf(""), std::nullopt);
  EXPECT_EQ(NumberOf(Bytes({1, 2, 3, 4, 5})), std::nullopt);
  EXPECT_EQ(NumberOf(Bytes({0xFF, 0xFF})), 65535u);
  EXPECT_EQ(NumberOf(Bytes({0xFF, 0xFF, 0xFF, 0xFF})), 4294967295u);
  // Where a signed 32-bit number is needed, the largest unsigned ones do not fit.
  EXPECT_EQ(Int32Of(Bytes({0x7F, 0xFF, 0xFF, 0xFF})), 2147483647);
  EXPECT_EQ(Int32Of(Bytes({0x80, 0x00, 0x00, 0x00})), std::nullopt);
  EXPECT_EQ(TagKey(Bytes({0xA0, 0x05})), 0xA005);
  EXPECT_EQ(TagKey(Bytes({0xA0})), std::nullopt);  // an entry cut short
  // Hex digits back to their number: either case, one to eight of them.
  EXPECT_EQ(HexNumber("FFFFFFFF"), 4294967295u);
  EXPECT_EQ(HexNumber("0aF"), 0xAFu);
  EXPECT_EQ(HexNumber(""), std::nullopt);
  EXPECT_EQ(HexNumber("100000000"), std::nullopt);
  EXPECT_EQ(HexNumber("1G"), std::nullopt);
}

TEST(Bytes, OrderFollowsTheFile) {
  const std::string bytes = Bytes({0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(OrderBytes(bytes, ByteOrder::Intel), Bytes({0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(OrderBytes(bytes, ByteOrder::Motorola), bytes);
}

TEST(Bytes, CutsNeverReachPastTheBlock) {
  const std::string block = "abcdef";
  EXPECT_EQ(Cut(block, 2, 3), "cde");
  EXPECT_EQ(Cut(block, 4, 12), "ef");
  EXPECT_EQ(Cut(block, 6, 2), "");
  EXPECT_EQ(Cut(block, std::int64_t{1} << 40, 2), "");
  EXPECT_EQ(Cut(block, -1, 2), std::nullopt);
}

TEST(Decode, UnitSizes) {
  const std::pair<std::int32_t, int> sizes[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {6, 1},
                                                {7, 1}, {8, 2}, {9, 4}, {10, 8}, {11, 4}, {12, 8}, {13, 0}, {-1, 0}};
  for (const auto& [type, size] : sizes) EXPECT_EQ(TypeUnitSize(type), size) << "type " << type;
}

struct DecodeCase {
  std::int32_t type;
  std::string bytes;
  ByteOrder order;
  std::optional<std::string> text;  // none: the decoding fails
};

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesTheValueText) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(DecodeValue(c.type, c.bytes, c.order, "."), c.text);
}

constexpr auto kI = ByteOrder::Intel;
constexpr auto kM = ByteOrder::Motorola;

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTable,
    testing::Values(
        // Unsigned integers stay hex number texts, several values as one.
        DecodeCase{3, Bytes({0x00, 0x06}), kI, "&H0006"}, DecodeCase{1, Bytes({1, 2, 3}), kI, "&H010203"},
        DecodeCase{4, "", kI, "&H"}, DecodeCase{2, std::string("ab\0", 3), kI, std::string("ab\0", 3)},
        DecodeCase{7, Bytes({0, 0xFF}), kM, Bytes({0, 0xFF})},
        // Rationals: each half in the file's order; only the first of several; no zero denominator.
        DecodeCase{5, Bytes({0, 0, 0, 0x1C, 0, 0, 0, 0x0A}), kM, "2.8"},
        DecodeCase{5, Bytes({0x1C, 0, 0, 0, 0x0A, 0, 0, 0, 9, 9, 9, 9}), kI, "2.8"},
        DecodeCase{5, Bytes({0, 0, 0, 1, 0, 0, 0, 0}), kM, std::nullopt},
        DecodeCase{5, Bytes({0, 0, 0, 1}), kM, std::nullopt},
        DecodeCase{5, Bytes({0, 0, 0, 1, 3}), kM, "0.333333333333333"},
        DecodeCase{10, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}), kM, "-0.5"},
        DecodeCase{10, Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), kM, "0"},  // -0 is written 0
        // Signed integers arrive in big-endian order already.
        DecodeCase{6, Bytes({0xFF}), kI, "-1"}, DecodeCase{6, Bytes({0x80}), kI, "-128"},
        DecodeCase{6, Bytes({0x7F}), kI, "127"}, DecodeCase{8, Bytes({0xFF, 0xFE}), kI, "-2"},
        DecodeCase{9, Bytes({0x80, 0, 0, 0}), kI, "-2147483648"},
        DecodeCase{8, Bytes({0x80, 0, 0, 0}), kI, std::nullopt},  // does not fit a signed 32-bit integer
        DecodeCase{9, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), kI, std::nullopt}, DecodeCase{6, "", kI, std::nullopt},
        // Reals: a float as received, a double put in order.
        DecodeCase{11, Bytes({0x3F, 0x80, 0, 0}), kI, "1"}, DecodeCase{11, Bytes({0x3F, 0x80, 0}), kI, std::nullopt},
        DecodeCase{11, Bytes({0x3D, 0xCC, 0xCC, 0xCD}), kI, "0.1"},
        DecodeCase{12, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), kI, "1"},
        DecodeCase{12, Bytes({0x3F, 0xF0, 0, 0, 0, 0, 0}), kM, std::nullopt},
        DecodeCase{13, Bytes({1, 2}), kI, ""}, DecodeCase{0, "", kI, ""}),
    // Test names: the field type, the byte order and the row's place, the same
    // from build to build.
    [](const testing::TestParamInfo<DecodeCase>& info) {
      return "type" + std::to_string(info.param.type) +
             (info.param.order == ByteOrder::Intel ? "_Intel_" : "_Motorola_") +
             std::to_string(info.index);
    });

TEST(NumberText, WritesPrintfGeneralForm) {
  EXPECT_EQ(DoubleText(0.1, "."), "0.1");
  EXPECT_EQ(DoubleText(1.0 / 3, "."), "0.333333333333333");
  EXPECT_EQ(DoubleText(1e-5, "."), "1E-05");
  EXPECT_EQ(DoubleText(1.5e20, "."), "1.5E+20");
  EXPECT_EQ(DoubleText(123456789012345.0, "."), "123456789012345");
  EXPECT_EQ(DoubleText(1234567890123456.0, "."), "1.23456789012346E+15");
  EXPECT_EQ(DoubleText(-0.0, "."), "0");
  EXPECT_EQ(DoubleText(std::numeric_limits<double>::infinity(), "."), "INF");
  EXPECT_EQ(DoubleText(-std::numeric_limits<double>::infinity(), "."), "-INF");
  EXPECT_EQ(DoubleText(std::numeric_limits<double>::quiet_NaN(), "."), "NAN");
  EXPECT_EQ(DoubleText(-std::numeric_limits<double>::quiet_NaN(), "."), "-NAN");
  EXPECT_EQ(SingleText(16777217.0f, "."), "1.677722E+07");
  EXPECT_EQ(SingleText(0.1f, "."), "0.1");
}

// Against the C library itself, over values of every magnitude: rationals of
// 32-bit numbers as the photos hold them, and doubles of any bit pattern.
TEST(NumberText, MatchesPrintfOverManyValues) {
  std::mt19937_64 random(20091005);
  const auto printed = [](const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return std::string(buffer);
  };
  for (int i = 0; i < 200000; ++i) {
    const auto bits = random();
    const double ratio = static_cast<double>(static_cast<std::uint32_t>(bits)) / static_cast<double>((bits >> 32) | 1);
    const double any = std::bit_cast<double>(bits);
    if (!std::isnan(any)) {
      ASSERT_EQ(DoubleText(any, "."), printed("%.15G", any)) << any;
    }
    ASSERT_EQ(DoubleText(ratio, "."), printed("%.15G", ratio)) << ratio;
    const float single = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isnan(single)) {
      ASSERT_EQ(SingleText(single, "."), printed("%.7G", single)) << single;
    }
  }
}

TEST(NumberText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(DoubleText(2.8, ","), "2,8");
  EXPECT_EQ(DoubleText(1.5e-7, ","), "1,5E-07");
  EXPECT_EQ(DecodeValue(10, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}), kM, ","), "-0,5");
}

}  // namespace
}  // namespace ordalis
