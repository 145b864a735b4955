// The tables behind code_pages.h: one for each code page it converts
// besides 437, whose own table is in cp437.cpp.
#pragma once

#include <cstddef>

namespace text {

struct CodePageTable {
    int code_page;
    char32_t high[128];  // Unicode of 0x80 .. 0xFF
};

extern const CodePageTable CODE_PAGE_TABLES[];
extern const size_t CODE_PAGE_TABLE_COUNT;

}  // namespace text
