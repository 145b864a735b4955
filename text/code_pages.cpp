#include "text/code_pages.h"

#include "text/code_page_tables.h"
#include "text/cp437.h"

namespace text {

namespace {

const CodePageTable* table_of(int code_page) {
    for (size_t i = 0; i < CODE_PAGE_TABLE_COUNT; ++i)
        if (CODE_PAGE_TABLES[i].code_page == code_page) return &CODE_PAGE_TABLES[i];
    return nullptr;
}

}  // namespace

bool known_code_page(int code_page) { return code_page == 437 || table_of(code_page) != nullptr; }

std::string code_page_to_utf8(std::string_view bytes, int code_page) {
    const CodePageTable* table = table_of(code_page);
    return table ? text_to_utf8(bytes, table->high) : text_to_utf8(bytes);
}

}  // namespace text
