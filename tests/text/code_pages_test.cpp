#include "text/code_pages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// The Unicode character of one byte as the system's iconv reads it in the
// code page, or U+FFFD when it reads none.
char32_t system_reading(const std::string& code_page, unsigned char byte) {
    iconv_t table = iconv_open("UTF-32LE", code_page.c_str());
    EXPECT_NE(table, reinterpret_cast<iconv_t>(-1)) << code_page;
    char in = static_cast<char>(byte);
    char* in_at = &in;
    size_t in_left = 1;
    uint32_t unicode[2] = {0xFFFD, 0};
    char* out_at = reinterpret_cast<char*>(unicode);
    size_t out_left = sizeof unicode;
    // (flushed: some tables hold a letter back for a combining mark after it)
    if (iconv(table, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        iconv(table, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1) || out_left != 4)
        unicode[0] = 0xFFFD;
    iconv_close(table);
    return unicode[0];
}

char32_t only_character(const std::string& utf8) {
    iconv_t table = iconv_open("UTF-32LE", "UTF-8");
    char32_t out[4] = {};
    char* in_at = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* out_at = reinterpret_cast<char*>(out);
    size_t out_left = sizeof out;
    iconv(table, &in_at, &in_left, &out_at, &out_left);
    iconv_close(table);
    return out_left == sizeof out - 4 ? out[0] : 0;
}

TEST(CodePages, EveryUpperHalfAgreesWithTheSystemsTables) {
    std::vector<std::pair<int, std::string>> pages;
    for (int cp : {737, 775, 850, 852,  855,  857,  860,  861,  862,  863,  865,
                   866, 869, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257})
        pages.emplace_back(cp, "CP" + std::to_string(cp));
    pages.emplace_back(1051, "ROMAN8");
    for (const auto& [cp, system_name] : pages) {
        ASSERT_TRUE(text::known_code_page(cp)) << cp;
        for (int byte = 0x80; byte < 0x100; ++byte) {
            const std::string utf8 = text::code_page_to_utf8(std::string(1, static_cast<char>(byte)), cp);
            EXPECT_EQ(only_character(utf8), system_reading(system_name, static_cast<unsigned char>(byte)))
                << "code page " << cp << " byte " << byte;
        }
    }
}

TEST(CodePages, TextKeepsItsLowerHalfAndAnUnknownCodePageReadsAs437) {
    EXPECT_EQ(text::code_page_to_utf8("Br\x94nte \xD0\tA\n", 850), "Br\u00f6nte \u00f0\tA\n");
    EXPECT_EQ(text::code_page_to_utf8("\x8A", 1250), "\u0160");
    EXPECT_EQ(text::code_page_to_utf8("\x81", 1252), "\ufffd");
    EXPECT_EQ(text::code_page_to_utf8("\x94", 437), "\u00f6");
    EXPECT_EQ(text::code_page_to_utf8("\xEB\xF8\xBE\xF4", 1051), "\u0160\u00bd\u0192\u00b6");
    EXPECT_EQ(text::code_page_to_utf8("\x94", 12345), "\u00f6");
    EXPECT_FALSE(text::known_code_page(12345));
}

}  // namespace
