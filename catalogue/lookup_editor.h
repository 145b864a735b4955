// The lookup file editor: one small screen, the same for the four lookup
// tables, to add, find, browse, rename and delete their entries.
#pragma once

#include <cstdint>

#include "catalogue/program.h"

namespace catalogue {

// Runs the editor for a lookup kind (KIND_CATEGORY .. KIND_LOCATION) until Esc
// on an empty entry.
void edit_lookup(Program& program, int kind);

// Whether a book (category) or an edition (publisher, cover type, location)
// refers to the code. Opens BOOKHDR or BOOKDET once more on the index of the
// referring field and closes it again; an open error is fatal.
bool lookup_in_use(Program& program, int kind, int32_t code);

// The box that refuses to delete an entry in use; waits for a key.
void show_in_use();

}  // namespace catalogue
