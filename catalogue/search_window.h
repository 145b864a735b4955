// The search window of the book screen (F4): a query of any words of a book
// (rules/book_search.h), and the matching books below it, one a line, in
// title order, to choose from.
#pragma once

#include <cstdint>

#include "catalogue/program.h"

namespace catalogue {

// Runs the window over the book screen, with the query of its last opening.
// Enter searches for the query; with the list of that query shown, Enter
// chooses its highlighted book. Up, Down, PgUp and PgDn move the highlight
// through the list while the query is edited. A query that finds nothing
// shows "No book matches" and stays. Returns true with the chosen book's
// code in *code, false on Esc; the window is gone either way, with what it
// covered as it was, and the caller puts its own help lines back. Moves
// the current rows of BOOKHDR's code order, BOOKDET, BOOKAUTH and the
// lookup tables, never the title view's.
bool search_books(Program& program, int32_t* code);

}  // namespace catalogue
