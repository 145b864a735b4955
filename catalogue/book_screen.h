// The book header screen: books entered, found by the first letters of their
// title, browsed in title order, changed and deleted with their editions and
// authors; from a loaded book, its edition screen (F2) and author screen (F3);
// and the search by any word (F4, search_window.h).
#pragma once

#include "catalogue/program.h"

namespace catalogue {

// The action of "1. Enter/Edit Books": runs the screen until Esc on an empty
// screen. Returns 0, so that the main menu stays.
int edit_books(Program& program);

}  // namespace catalogue
