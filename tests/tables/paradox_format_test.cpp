// Value encoding and type strings of the format codec.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tables/paradox_format.h"

using namespace tables::px;

namespace {

std::vector<uint8_t> dbl(double v) {
    std::vector<uint8_t> b(8);
    encode_double(v, b.data());
    return b;
}

std::vector<uint8_t> shrt(int16_t v) {
    std::vector<uint8_t> b(2);
    encode_short(v, b.data());
    return b;
}

TEST(ParadoxValues, KnownBytes) {
    EXPECT_EQ(shrt(1), (std::vector<uint8_t>{0x80, 0x01}));
    EXPECT_EQ(shrt(-1), (std::vector<uint8_t>{0x7F, 0xFF}));
    EXPECT_EQ(shrt(0), (std::vector<uint8_t>{0x80, 0x00}));
    EXPECT_EQ(dbl(1.0), (std::vector<uint8_t>{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dbl(-1.0), (std::vector<uint8_t>{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(dbl(0.0), (std::vector<uint8_t>{0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dbl(-0.0), dbl(0.0));
}

TEST(ParadoxValues, BlankIsDistinctFromZeroAndRoundTrips) {
    const uint8_t zero8[8] = {}, zero2[2] = {};
    double d = 42;
    int16_t s = 42;
    EXPECT_FALSE(decode_double(zero8, &d));
    EXPECT_FALSE(decode_short(zero2, &s));
    for (double v : {0.0, 1.0, -1.0, 1934.0, -123456.75, 2147483647.0, -2147483648.0}) {
        ASSERT_TRUE(decode_double(dbl(v).data(), &d));
        EXPECT_EQ(d, v);
    }
    for (int16_t v : {int16_t(0), int16_t(31), int16_t(-5), int16_t(32767), int16_t(-32767)}) {
        ASSERT_TRUE(decode_short(shrt(v).data(), &s));
        EXPECT_EQ(s, v);
    }
}

TEST(ParadoxValues, EncodedBytesSortLikeTheValues) {
    const std::vector<double> ordered = {-1e9, -2.5, -1, -0.5, 0, 0.25, 1, 2, 1e9};
    for (size_t i = 1; i < ordered.size(); ++i) EXPECT_LT(dbl(ordered[i - 1]), dbl(ordered[i])) << ordered[i];
    EXPECT_LT(std::vector<uint8_t>(8, 0), dbl(-1e300));  // blank sorts first
    EXPECT_LT(shrt(-300), shrt(-2));
    EXPECT_LT(shrt(-2), shrt(7));
    uint8_t a[5], b[5];
    encode_alpha("AB", a, 5);
    encode_alpha("ABC", b, 5);
    EXPECT_LT(std::memcmp(a, b, 5), 0);
    EXPECT_EQ(decode_alpha(b, 5), "ABC");
    encode_alpha("TOOLONG", a, 5);
    EXPECT_EQ(decode_alpha(a, 5), "TOOLO");
}

TEST(ParadoxTypes, TypeStrings) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t type;
        int size;
    } cases[] = {{"A1", true, kAlpha, 1},   {"A255", true, kAlpha, 255}, {"N", true, kNumber, 8},
                 {"S", true, kShort, 2},    {"$", true, kMoney, 8},      {"A0", false, 0, 0},
                 {"A256", false, 0, 0},     {"A", false, 0, 0},          {"I", false, 0, 0},
                 {"D", false, 0, 0},        {"A1x", false, 0, 0},        {"", false, 0, 0}};
    for (const auto& c : cases) {
        Field f;
        EXPECT_EQ(parse_type_string(c.text, &f), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(f.type, c.type) << c.text;
        EXPECT_EQ(f.size, c.size) << c.text;
        EXPECT_EQ(type_string(f), c.text);
    }
}

}  // namespace
