// Handing out codes from the counters of the settings row (SETUP, row 1):
// BOOK_CODE for books, CAT_CODE / PUB_CODE / COV_CODE / LOC_CODE for the
// lookup entries. A counter holds the last code handed out; the next code is
// the counter read afresh from the row plus one. The counters loaded at
// start-up are never used for this. Every caller goes through these routines
// and keeps its own order, and hands out a code and stores its row as one
// change (one commit), so that a crash never leaves a row whose code the
// counter has not reached:
//   - book save and new lookup entries from a lookup field: store_with_new_code
//     (the counter raised, then the row inserted; a raised counter stays
//     raised if the insertion fails);
//   - lookup editor: read_next_code, refuse codes above MAX_LOOKUP_CODE, insert,
//     then store_code_counter, all inside all_or_nothing (one_change.h).
// A counter that cannot be written back must not be followed by (or leave) an
// insertion with that code, or the code would be handed out twice: the
// callers then show "Unable to save record, check database".
#pragma once

#include <cstdint>
#include <functional>

#include "tables/engine.h"

namespace catalogue {

// One counter field of the settings row, with SETUP's table and buffer.
struct CodeCounter {
    tables::TableHandle setup = 0;
    tables::RecordHandle record = 0;
    tables::FieldHandle field = 0;
};

// The highest code the lookup editor hands out.
inline constexpr int32_t MAX_LOOKUP_CODE = 900000;

// What read_next_code gives for a counter that has no next code (it stands
// at the largest 32-bit value, or below 0).
inline constexpr tables::ErrorCode ERR_COUNTER_EXHAUSTED = tables::ERR_TABLE_FULL;

// goto_record(SETUP, 1), get_record, get_long(counter) + 1 into *code. The
// settings buffer then holds the row. On failure *code is unchanged and the
// engine's code (or ERR_COUNTER_EXHAUSTED) is returned.
tables::ErrorCode read_next_code(const CodeCounter& counter, int32_t* code);

// The counter set to `code` in the row read afresh (update_settings_field,
// settings_row.h).
tables::ErrorCode store_code_counter(const CodeCounter& counter, int32_t code);

// The counter read afresh, plus one, written back in one update of the row
// (update_settings_field): the counter is raised before the caller stores
// anything with the code. *code is set only when the row is stored.
tables::ErrorCode raise_code_counter(const CodeCounter& counter, int32_t* code);

// One change: raise_code_counter, then store(code). A counter that cannot be
// raised stores nothing. A store that fails keeps the counter raised (the
// code is spent, never reused) and its error is returned. *code is set only
// when both succeed and the change is written.
tables::ErrorCode store_with_new_code(const CodeCounter& counter,
                                      const std::function<tables::ErrorCode(int32_t code)>& store, int32_t* code);

}  // namespace catalogue
