// The pick list of the lookup fields: a pop-up of nine descriptions of one
// lookup table in description order, with a highlighted row, scrolling past
// the nine rows, and incremental search on the typed first letters.
#pragma once

#include "app/desktop.h"
#include "catalogue/program.h"

namespace catalogue {

inline constexpr int PICK_ROWS = 9;
inline constexpr int PICK_ROW_SIZE = 41;  // the widest description (40) and its terminator

// The rows of one opening, as shown (capitalised); an empty row follows the
// last entry.
struct PickRows {
    char text[PICK_ROWS][PICK_ROW_SIZE] = {};
};

// Runs the pick list for the lookup table; the edit text (the field's text as
// the call routine has it) serves as the search text and is emptied first.
// Colours: SMN_FG for the window, MNU_FG_H for the highlighted row. Returns 13
// with the chosen description in edit_text (Enter or F10), or 27 when none was
// chosen (Esc, or "No entries in lookup table!!!" for an empty table). The
// selected window is kept.
int pick_lookup(const app::Colours& colours, char* edit_text, const LookupTable& lookup);

// Fills the rows from the table's first entry: 0, or the error of
// first_record (the table is empty).
tables::ErrorCode fill_pick_rows(PickRows& rows, const LookupTable& lookup);

// Capitalises the search text in place and fills the rows from the first entry
// that begins with it: 0, or non-zero (the rows untouched) when no entry does.
tables::ErrorCode find_pick_prefix(PickRows& rows, char* search_text, const LookupTable& lookup);

}  // namespace catalogue
