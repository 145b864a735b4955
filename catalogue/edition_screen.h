// The edition screen: the editions of one book (BOOKDET rows keyed by the
// book's code and the edition number), entered, found by number, browsed in
// number order, changed and deleted.
#pragma once

#include <cstdint>

#include "catalogue/program.h"

namespace catalogue {

// Runs the screen for the book until Esc with an edition number of 0; puts
// the book screen's help lines back. Returns 0.
int edit_editions(Program& program, int32_t book_code);

}  // namespace catalogue
