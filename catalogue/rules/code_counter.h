// Handing out codes from the counters of the settings row (SETUP, row 1):
// BOOK_CODE for books, CAT_CODE / PUB_CODE / COV_CODE / LOC_CODE for the
// lookup entries. A counter holds the last code handed out; the next code is
// the counter read afresh from the row plus one. The counters loaded at
// start-up are never used for this. Every caller goes through these routines
// and keeps its own order:
//   - book save and new lookup entries from a lookup field: raise_code_counter,
//     then insert (a raised counter stays raised if the insertion fails);
//   - lookup editor: read_next_code, refuse codes above MAX_LOOKUP_CODE, insert,
//     then store_code_counter.
// A counter that cannot be written back must not be followed by (or leave) an
// insertion with that code, or the code would be handed out twice: the
// callers then show "Unable to save record, check database".
#pragma once

#include <cstdint>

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

// goto_record(SETUP, 1), get_record, get_long(counter) + 1 into *code. The
// settings buffer then holds the row. On failure *code is unchanged and the
// engine's code is returned.
tables::ErrorCode read_next_code(const CodeCounter& counter, int32_t* code);

// put_long(counter, code) into the settings buffer and update_record(SETUP).
// Expects the buffer to hold the row (read_next_code leaves it so).
tables::ErrorCode store_code_counter(const CodeCounter& counter, int32_t code);

// read_next_code, then store_code_counter: the counter is raised before the
// caller stores anything with the code. *code is set only when both succeed.
tables::ErrorCode raise_code_counter(const CodeCounter& counter, int32_t* code);

}  // namespace catalogue
