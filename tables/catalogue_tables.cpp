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
