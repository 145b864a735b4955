// Capitalisation and the title and name rules of the catalogue: screen-free,
// shared by the entry screens, the lookup fields and the command-line tools.
// Texts are code page 437 bytes; only the letters a-z and A-Z change case.
#pragma once

namespace catalogue {

// In place. The first character is upper-cased. With every_character, so is
// every further one. Otherwise, from the second character on: a blank or a
// hyphen stays and, unless the character after it is a blank (or the end of
// the text), that character is upper-cased and passed over; every other
// character is lower-cased. "MARY-ANNE o'neil" becomes "Mary-Anne O'neil".
void capitalise_words(char* text, bool every_character);

// The title rule, on a title without trailing blanks held in a buffer of
// `size` bytes: upper case throughout, and a leading "THE " moved to the end
// as ", THE" ("the hobbit" becomes "HOBBIT, THE"). When the moved form would
// not fit the buffer (a title of size - 1 characters), the title keeps its
// leading "THE " rather than losing a character.
void apply_title_rule(char* title, int size);

// The name rule of authors' names, on a name without trailing blanks: each
// word capitalised ("JEAN-PAUL" becomes "Jean-Paul").
void apply_name_rule(char* name);

}  // namespace catalogue
