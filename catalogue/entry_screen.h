// What the entry screens share (books, editions, authors, lookups) and the
// report window: their double-framed window, paging through a table from the
// loaded entry, and the Delete key's question and refusal.
#pragma once

#include <functional>

#include "app/desktop.h"
#include "catalogue/program.h"
#include "tables/engine.h"

namespace catalogue {

// The window of an entry screen: rows top to bottom and columns left to
// right with the frame, in EDT_FG, double-framed, the title centred on the
// top frame line between 0xB5 and 0xC6, keeping its contents and what lies
// beneath; not yet shown. Returns its handle.
int define_entry_window(const app::Colours& colours, int top, int left, int bottom, int right, const char* title);
// Removes and closes it and shows the help lines of `help` (the screen the
// user goes back to).
void close_entry_window(app::Desktop& desk, int window, int help);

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

// A change of one book's rows (its header, an edition or an author), told to
// the search of the search window, which then reads that book alone again:
// `change` makes it and gives its result, and *code is the book's code once
// it has run (a new book's is known only then).
tables::ErrorCode change_book(Program& program, const int32_t* code, const std::function<tables::ErrorCode()>& change);

}  // namespace catalogue
