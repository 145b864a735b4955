// Trailing blanks, the one rule for every field the programs store or
// print: the entry screens trim what was typed, the book writer and the
// reports what was read or imported.
#pragma once

namespace text {

// Cuts trailing blanks in place; the text ends at its terminator or before
// text[size - 1], where a terminator is then written, so a full field
// without its terminator is cut within its size. A field of blanks alone,
// one among them, becomes empty.
void cut_trailing_blanks(char* text, int size);

}  // namespace text
