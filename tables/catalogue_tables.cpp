#include "tables/catalogue_tables.h"

#include <string_view>

namespace tables::catalogue_tables {

namespace {

constexpr int alpha_width(const char* type) {
    if (type[0] != 'A') return -1;
    int n = 0;
    for (const char* p = type + 1; *p; ++p) n = n * 10 + (*p - '0');
    return n;
}

constexpr bool lookup_kinds_agree() {
    for (const LookupKind& k : LOOKUP_KINDS) {
        const TableDef& t = *k.table;
        if (std::string_view(t.names[LOOKUP_DESC_FIELD - 1]) != k.desc_field) return false;
        if (alpha_width(t.types[LOOKUP_DESC_FIELD - 1]) != k.width + 1) return false;
        if (std::string_view(SETUP.names[k.counter_position - 1]) != k.counter_field) return false;
    }
    return true;
}

// A named field position holds the field of that name; the buffer size of an
// alpha field is at least its type's width (the screens keep up to size - 1
// characters and the terminator).
constexpr bool field_is(const TableDef& t, int position, const char* name, int size = 0) {
    if (std::string_view(t.names[position - 1]) != name) return false;
    return size == 0 || (alpha_width(t.types[position - 1]) > 0 && alpha_width(t.types[position - 1]) <= size);
}

constexpr bool book_fields_agree() {
    return field_is(BOOKHDR, BOOKHDR_BOOK_CODE, "BOOK_CODE") && field_is(BOOKHDR, BOOKHDR_TITLE, "TITLE", TITLE_SIZE) &&
           field_is(BOOKHDR, BOOKHDR_ISBN, "ISBN", ISBN_SIZE) && field_is(BOOKHDR, BOOKHDR_CAT_CODE, "CAT_CODE") &&
           field_is(BOOKHDR, BOOKHDR_COMMENT, "COMMENT", COMMENT_SIZE) &&
           field_is(BOOKDET, BOOKDET_BOOKCODE, "BOOKCODE") && field_is(BOOKDET, BOOKDET_EDITION, "EDITION") &&
           field_is(BOOKDET, BOOKDET_COPYRIGHT, "COPYRIGHT", COPYRIGHT_SIZE) &&
           field_is(BOOKDET, BOOKDET_PUB_CODE, "PUB_CODE") && field_is(BOOKDET, BOOKDET_COV_CODE, "COV_CODE") &&
           field_is(BOOKDET, BOOKDET_COV_PRICE, "COV_PRICE", PRICE_SIZE) &&
           field_is(BOOKDET, BOOKDET_LOC_CODE, "LOC_CODE") && field_is(BOOKDET, BOOKDET_NUM_COPYS, "NUM_COPYS") &&
           field_is(BOOKAUTH, BOOKAUTH_BOOK_CODE, "BOOK_CODE") &&
           field_is(BOOKAUTH, BOOKAUTH_AUTH_LAST, "AUTH_LAST", NAME_SIZE) &&
           field_is(BOOKAUTH, BOOKAUTH_AUTH_FRST, "AUTH_FRST", NAME_SIZE);
}

static_assert(book_fields_agree());
// The lookup kinds restate facts of the table definitions; keep them in step.
static_assert(lookup_kinds_agree());
static_assert(alpha_width(SETUP.types[SETUP_LICENSEE - 1]) == LICENSEE_SIZE);

}  // namespace

const TableDef* find_table(const std::string& name) {
    for (const TableDef* t : ALL_TABLES)
        if (name == t->name) return t;
    return nullptr;
}

}  // namespace tables::catalogue_tables
