// Lookup code fields: an entry field that shows and accepts the description of
// a lookup entry (category, publisher, cover type, location) while its screen
// keeps the entry's code. The field's call routine opens the pick list on F1
// or Ctrl+L; its valid routine turns the typed description into a code and,
// when the user agrees, adds a missing entry with the next code of its counter.
#pragma once

#include <cstdint>

#include "catalogue/program.h"
#include "catalogue/rules/lookup_entry.h"
#include "screen/kit.h"

namespace catalogue {

// The valid routine's body for the field's text (a buffer of lookup.width + 1
// bytes) and the code variable of its screen. Returns 0 to accept the field,
// -1 to keep the cursor in it.
//   - Trailing blanks are cut; an empty text is accepted and keeps the code.
//   - A text that is exactly LOOKUP_NOT_ON_FILE, as a record whose code has no
//     entry is loaded, is accepted as it stands and keeps the code.
//   - Otherwise the text is capitalised and searched exactly; found: its code.
//   - Missing: ask_add_lookup. No: -1. Yes: the entry is added with the next
//     code (the counter raised first, in one change) and the code taken; when
//     the engine refuses the counter or the entry, "Unable to save record,
//     check database" is shown ("Too many entries on file!!!" when the
//     counter has no next code), the code stays as it was and the result is -1.
int check_lookup_entry(Program& program, const LookupTable& lookup, char* text, int32_t* code);

// The box that asks whether the missing text is to be added to the lookup of
// that label; beeps and waits for Y, y, N or n pressed while it is shown. 1
// for yes, 0 for no. The selected window is kept.
int ask_add_lookup(const char* label, const char* text);

// The call routine of every lookup field; kind is the field's call data
// (LookupKindNumber). Reads one key: F1 or Ctrl+L runs the pick list over the
// kind's table: an entry chosen gives 13 (Enter, with the description in the
// edit text), none chosen restores the edit text and gives -1. Any other key
// is returned as it is.
int lookup_field_call(Program& program, int field, char* edit_text, int kind);

// The valid routines of the four kinds, for a field whose text and code
// variables live on its screen.
int check_category(Program& program, char* text, int32_t* code);
int check_publisher(Program& program, char* text, int32_t* code);
int check_cover_type(Program& program, char* text, int32_t* code);
int check_location(Program& program, char* text, int32_t* code);

// Hangs the kind's call routine (lookup_field_call with the kind as data) and
// valid routine on the entry field defined last; text is that field's buffer
// and code its screen's code variable, both outliving the read.
void attach_lookup_routines(Program& program, int kind, char* text, int32_t* code);

}  // namespace catalogue
