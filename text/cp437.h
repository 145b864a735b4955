// Code page 437, the character set of the data files, the virtual screen,
// typed text and the reports, and its Unicode forms: one table that the
// screen kit, the printer, the reports and the tools share.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The Unicode character that shows the code page 437 character. 0x00 shows
// as a blank; 0x01 to 0x1F and 0x7F are the PC's graphic characters.
char32_t cp437_to_unicode(unsigned char character);

// The code page 437 character of a typed Unicode character, or -1 when it has
// none. Only characters one can type are mapped: blank to tilde and 0x80 to
// 0xFF; control characters and the graphic forms of 0x01 to 0x1F are not.
int unicode_to_cp437(char32_t character);

// The code page 437 character of a typed or pasted character, or -1 when it
// has none: unicode_to_cp437, but a no-break space (common in text copied
// from the web) is a blank, since kept as 0xFF it would be an invisible,
// untrimmed look-alike of one. Every reader of typed text goes through it.
int typed_to_cp437(char32_t character);

// UTF-8 text as code page 437, each character as typed_to_cp437 takes it
// (text that comes from outside to be stored: a CSV file's cells). False at
// the first character it cannot take: *refused is then that character as
// UTF-8, or "" where the bytes are no UTF-8, and *cp437 holds what came
// before it.
bool utf8_to_typed_text(std::string_view utf8, std::string* cp437, std::string* refused);

// Appends the UTF-8 encoding of one Unicode character (up to U+10FFFF).
void append_utf8(std::string& out, char32_t character);
// The character of UTF-8 text that starts at *i, moving *i past it; -1 (and
// *i unmoved) when the bytes there are no UTF-8: a stray or missing
// continuation byte, a longer form than needed, a surrogate, or past U+10FFFF.
long next_utf8(std::string_view text, size_t* i);
// Where the first byte that is no UTF-8 starts; npos when there is none.
size_t first_non_utf8(std::string_view bytes);

// UTF-8 text in code page 437, for the screen: ASCII as it is (line ends
// included), a character code page 437 lacks and a byte that is no UTF-8 as
// '?'.
std::string utf8_to_text(std::string_view utf8);

// Code page 437 text as UTF-8: the lower half (line ends, tabs and form feeds
// among it) as it is, the upper half in its Unicode forms. Stored text and
// reports are read this way; the screen shows 0x01 to 0x1F as graphics instead.
std::string text_to_utf8(std::string_view cp437);
// The same for any code page whose lower half is ASCII, its upper half
// (0x80 to 0xFF) read through the table of its 128 Unicode characters.
std::string text_to_utf8(std::string_view bytes, const char32_t (&upper_half)[128]);

}  // namespace text
