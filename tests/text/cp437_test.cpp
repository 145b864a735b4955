#include "text/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace {

using text::cp437_to_unicode;
using text::unicode_to_cp437;

TEST(CodePage437, TheUpperHalfAgreesWithTheSystemsTableBothWays) {
    iconv_t table = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(table, reinterpret_cast<iconv_t>(-1));
    for (int code = 0x80; code < 0x100; ++code) {
        char in = static_cast<char>(code);
        char* in_at = &in;
        size_t in_left = 1;
        uint32_t unicode = 0;
        char* out_at = reinterpret_cast<char*>(&unicode);
        size_t out_left = sizeof unicode;
        iconv(table, &in_at, &in_left, &out_at, &out_left);
        EXPECT_EQ(cp437_to_unicode(static_cast<unsigned char>(code)), unicode) << code;
        EXPECT_EQ(unicode_to_cp437(unicode), code) << code;
    }
    iconv_close(table);
    EXPECT_EQ(cp437_to_unicode(0x01), 0x263Au);
    EXPECT_EQ(cp437_to_unicode(0x7F), 0x2302u);
    EXPECT_EQ(unicode_to_cp437('~'), '~');
    EXPECT_EQ(unicode_to_cp437(0x20AC), -1);  // euro sign
    EXPECT_EQ(unicode_to_cp437(0x263A), -1);  // typed graphic forms are not characters
    EXPECT_EQ(unicode_to_cp437('\t'), -1);
}

// Text one can type is the blank to the tilde and the characters of the
// upper half; every control character is refused, DEL (U+007F) and the
// second set of them (U+0080 to U+009F) as well as the first.
TEST(CodePage437, ATypedControlCharacterHasNoForm) {
    struct Case {
        char32_t typed;
        int cp437;
    } cases[] = {{0x00, -1}, {0x1B, -1}, {0x1F, -1},   {0x20, 0x20}, {0x7E, 0x7E}, {0x7F, -1},
                 {0x80, -1}, {0x9F, -1}, {0xA0, 0xFF}, {0xE9, 0x82}, {0x2302, -1}};
    for (const Case& c : cases) EXPECT_EQ(unicode_to_cp437(c.typed), c.cp437) << std::hex << uint32_t(c.typed);
}

// One, two, three and four bytes, each at the edges of its range.
TEST(Utf8, EachLengthOfEncodingIsWrittenAtItsEdges) {
    struct Case {
        char32_t character;
        std::string bytes;
    } cases[] = {
        {U'\0', std::string(1, '\0')},
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x2591, "\xE2\x96\x91"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.character));
        std::string out = "x";
        text::append_utf8(out, c.character);
        EXPECT_EQ(out, "x" + c.bytes);
    }
}

}  // namespace

namespace {

// Stored text and reports keep their control characters: only the upper half
// changes form.
TEST(TextToUtf8, KeepsTheLowerHalfAndConvertsTheUpper) {
    EXPECT_EQ(text::text_to_utf8("\f\n\r\tCAF\x82 \x89\xFF"), "\f\n\r\tCAF\u00e9 \u00eb\u00a0");
    EXPECT_EQ(text::text_to_utf8(""), "");
}

// What a command wrote (UTF-8) shown on the screen: ASCII and line ends as
// they are, the rest through the table, what it lacks or what is no UTF-8
// as '?'.
TEST(Utf8ToText, ShowsUtf8InCodePage437) {
    struct Case {
        std::string utf8, text;
    } cases[] = {
        {"lp: Error\nhint", "lp: Error\nhint"},
        {"Biblioth\u00E8que \u2591", "Biblioth\x8Aque \xB0"},
        {"\u20AC 5", "? 5"},
        {"a\xFF"
         "b",
         "a?b"},
        {"cut \xC3", "cut ?"},
        {"overlong \xC0\xAF", "overlong ??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(text::utf8_to_text(c.utf8), c.text);
    }
}

}  // namespace
