// Reading UTF-8, and UTF-8 text taken as code page 437 the way typed text is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/cp437.h"

namespace {

// Every encoding that append_utf8 writes reads back, and every form a
// writer must not make is refused where it starts.
TEST(Utf8, TheDecoderReadsEachLengthAndRefusesWhatIsNoUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        long character;  // -1: refused
    } cases[] = {
        {"one byte", "A", 'A'},
        {"two bytes", "\xC3\xA9", 0xE9},
        {"three bytes", "\xE2\x96\x91", 0x2591},
        {"four bytes", "\xF0\x9F\x93\x9A", 0x1F4DA},
        {"the last character", "\xF4\x8F\xBF\xBF", 0x10FFFF},
        {"a stray continuation byte", "\x80", -1},
        {"a lead byte of five", "\xF8\x88\x80\x80\x80", -1},
        {"a sequence cut short", "\xE2\x96", -1},
        {"a sequence broken by a new character",
         "\xC3"
         "A",
         -1},
        {"an overlong slash", "\xC0\xAF", -1},
        {"an overlong three bytes", "\xE0\x80\xAF", -1},
        {"a surrogate", "\xED\xA0\x80", -1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", -1},
        {"a Latin-1 byte", "\xC9", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t at = 0;
        EXPECT_EQ(text::next_utf8(c.bytes, &at), c.character);
        EXPECT_EQ(at, c.character < 0 ? 0 : c.bytes.size());
    }
}

TEST(Utf8, TheFirstByteThatIsNoUtf8IsFound) {
    EXPECT_EQ(text::first_non_utf8(""), std::string::npos);
    EXPECT_EQ(text::first_non_utf8("Bront\xC3\xAB"), std::string::npos);
    EXPECT_EQ(text::first_non_utf8("LES MIS\xC9RABLES"), 7u);
    EXPECT_EQ(text::first_non_utf8("\xC3\xA9\xE2\x96"), 2u);
}

// A no-break space is taken as a blank; everything else as
// unicode_to_cp437 takes it.
TEST(TypedText, ANoBreakSpaceIsABlank) {
    EXPECT_EQ(text::typed_to_cp437(0xA0), ' ');
    EXPECT_EQ(text::typed_to_cp437(U'A'), 'A');
    EXPECT_EQ(text::typed_to_cp437(0xEB), 0x89);
    EXPECT_EQ(text::typed_to_cp437(0x20AC), -1);
    EXPECT_EQ(text::typed_to_cp437(U'\t'), -1);
}

TEST(TypedText, Utf8TextBecomesCodePage437OrNamesWhatItCannotTake) {
    struct Case {
        const char* what;
        std::string utf8;
        bool taken;
        std::string cp437;    // all of it, or what came before the refusal
        std::string refused;  // the character, "" for bytes that are no UTF-8
    } cases[] = {
        {"plain text", "DUNE", true, "DUNE", ""},
        {"accents and a no-break space",
         "Bront\xC3\xAB\xC2\xA0"
         "C",
         true, "Bront\x89 C", ""},
        {"nothing", "", true, "", ""},
        {"a euro sign", "Price \xE2\x82\xAC!", false, "Price ", "\xE2\x82\xAC"},
        {"a tab", "A\tB", false, "A", "\t"},
        {"a Latin-1 byte", "MIS\xC9RABLES", false, "MIS", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cp437 = "left over", refused = "left over";
        EXPECT_EQ(text::utf8_to_typed_text(c.utf8, &cp437, &refused), c.taken);
        EXPECT_EQ(cp437, c.cp437);
        if (!c.taken) {
            EXPECT_EQ(refused, c.refused);
        }
    }
}

}  // namespace
