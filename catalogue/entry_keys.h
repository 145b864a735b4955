// What the keys of the entry screens share: paging through a table from the
// loaded entry, and the Delete key's question and refusal.
#pragma once

#include <functional>

#include "tables/engine.h"

namespace catalogue {

// PgUp (up) and PgDn: from the loaded entry the row before or after it, with
// nothing loaded the last or the first row of the handle's order. True when
// the handle moved; otherwise "First Record!!!" or "Last Record!!!" has been
// shown and the handle stays.
bool page_through(tables::TableHandle table, bool loaded, bool up);

// The Delete key: confirm_delete with the question; No does nothing; with
// nothing loaded the refusal is shown; otherwise `erase` deletes, and a
// failure shows "Unable to save record, check database". True when deleted.
bool delete_loaded(const char* question, const char* nothing_loaded, bool loaded,
                   const std::function<tables::ErrorCode()>& erase);

}  // namespace catalogue
