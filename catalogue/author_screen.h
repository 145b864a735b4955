// The author screen: the authors of one book (BOOKAUTH rows keyed by the
// book's code, last name and first name), entered, found, browsed in name
// order, changed and deleted.
#pragma once

#include <cstdint>

#include "catalogue/program.h"

namespace catalogue {

// Runs the screen for the book until Esc with an empty last name; puts the
// book screen's help lines back. Returns 0.
int edit_authors(Program& program, int32_t book_code);

}  // namespace catalogue
