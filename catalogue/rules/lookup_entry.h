// Finding and adding lookup entries (CATLKP, PUBLKP, COVLKP, LOCLKP) by their
// description, without any screen: the lookup fields use it after the user
// has agreed to an addition, and the command-line tools use it directly.
// Each lookup table holds the description in field 1 (its primary key) and
// LKP_CODE in field 2; it is open on its primary key.
#pragma once

#include <cstdint>

#include "catalogue/rules/code_counter.h"
#include "tables/engine.h"

namespace catalogue {

// The handles of one lookup table open on its primary key.
struct LookupHandles {
    tables::TableHandle table = 0;
    tables::RecordHandle record = 0;
    tables::FieldHandle desc_field = 1;
};

// What a record's lookup field shows when its code has no entry (0 among them).
inline constexpr char LOOKUP_NOT_ON_FILE[] = "Lookup not on file";

// The description of the entry whose LKP_CODE is *code (field search on the
// LKP_CODE index), at most text_size - 1 characters, into text, and the code
// read back into *code. When there is none, text becomes LOOKUP_NOT_ON_FILE
// (cut to text_size - 1) and *code is left as it was. Returns the engine's
// code of the search or of the read.
tables::ErrorCode lookup_description(tables::TableHandle table, tables::RecordHandle record,
                                     tables::FieldHandle desc_field, int32_t* code, char* text, int text_size);

// Exact search for the description as given (already capitalised, without
// trailing blanks). Found: its LKP_CODE into *code, the entry current, 0. Not
// found: the search's error (ERR_RECORD_NOT_FOUND), *code unchanged.
tables::ErrorCode find_lookup_entry(const LookupHandles& lookup, const char* text, int32_t* code);

// Adds the description with the next code of its counter, as one change: the
// counter is raised first, then the entry inserted. *code is set only when
// the entry was stored. A counter that cannot be raised (ERR_COUNTER_EXHAUSTED
// among others) inserts nothing; a refused insertion (ERR_KEY_VIOLATION for a
// description already there) leaves the counter raised.
tables::ErrorCode add_lookup_entry(const LookupHandles& lookup, const CodeCounter& counter, const char* text,
                                   int32_t* code);

// For imports: capitalises the description in place (capitalise_words, words
// mode), finds it, and adds it when missing. An empty text is refused with
// ERR_INVALID_ARGUMENT. *code is set on success.
tables::ErrorCode find_or_add_lookup_entry(const LookupHandles& lookup, const CodeCounter& counter, char* text,
                                           int32_t* code);

}  // namespace catalogue
