#include "catalogue/rules/lookup_entry.h"

#include <algorithm>
#include <cstring>

#include "catalogue/rules/one_change.h"
#include "catalogue/rules/text_rules.h"
#include "tables/catalogue_tables.h"

namespace catalogue {

using tables::catalogue_tables::LOOKUP_CODE_FIELD;

tables::ErrorCode lookup_description(tables::TableHandle table, tables::RecordHandle record,
                                     tables::FieldHandle desc_field, int32_t* code, char* text, int text_size) {
    tables::ErrorCode error = tables::put_long(record, LOOKUP_CODE_FIELD, *code);
    if (error == tables::OK) error = tables::search_field(table, record, LOOKUP_CODE_FIELD, tables::SEARCH_FIRST);
    if (error == tables::OK) error = tables::get_record(table, record);
    if (error == tables::OK) error = tables::get_alpha(record, desc_field, text_size, text);
    int32_t found = 0;
    if (error == tables::OK) error = tables::get_long(record, LOOKUP_CODE_FIELD, &found);
    if (error == tables::OK) {
        *code = found;
    } else if (text_size > 0) {
        const std::size_t length = std::min(sizeof LOOKUP_NOT_ON_FILE - 1, static_cast<std::size_t>(text_size - 1));
        std::memcpy(text, LOOKUP_NOT_ON_FILE, length);
        text[length] = '\0';
    }
    return error;
}

tables::ErrorCode find_lookup_entry(const LookupHandles& lookup, const char* text, int32_t* code) {
    tables::ErrorCode error = tables::put_alpha(lookup.record, lookup.desc_field, text);
    if (error == tables::OK)
        error = tables::search_field(lookup.table, lookup.record, lookup.desc_field, tables::SEARCH_FIRST);
    if (error == tables::OK) error = tables::get_record(lookup.table, lookup.record);
    int32_t found = 0;
    if (error == tables::OK) error = tables::get_long(lookup.record, LOOKUP_CODE_FIELD, &found);
    if (error == tables::OK) *code = found;
    return error;
}

tables::ErrorCode add_lookup_entry(const LookupHandles& lookup, const CodeCounter& counter, const char* text,
                                   int32_t* code) {
    return store_with_new_code(
        counter,
        [&](int32_t next) {
            return in_turn([&] { return tables::put_alpha(lookup.record, lookup.desc_field, text); },
                           [&] { return tables::put_long(lookup.record, LOOKUP_CODE_FIELD, next); },
                           [&] { return tables::insert_record(lookup.table, lookup.record); });
        },
        code);
}

tables::ErrorCode find_or_add_lookup_entry(const LookupHandles& lookup, const CodeCounter& counter, char* text,
                                           int32_t* code) {
    if (text[0] == '\0') return tables::ERR_INVALID_ARGUMENT;
    capitalise_words(text, false);
    const tables::ErrorCode error = find_lookup_entry(lookup, text, code);
    if (error != tables::ERR_RECORD_NOT_FOUND) return error;
    return add_lookup_entry(lookup, counter, text, code);
}

}  // namespace catalogue
