// Accent- and case-folding for search: text as a search compares it, so
// that "bronte" finds Bronte with its diaeresis and "garcia marquez" finds
// the name with its acute accents, whether the text is code page 437
// (stored and typed in the programs) or UTF-8 (a command line): one folding
// for both.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Appends the folded form of one Unicode character:
//  - a letter of the Latin alphabets as its lower-case base letter or
//    letters, without accents: A, a and e with any accent as e; sharp s
//    (U+00DF) as ss, ae (U+00E6) as ae, n with tilde as n, oe (U+0153) as
//    oe, o with stroke as o, thorn as th;
//  - a Greek capital as its small letter (final sigma as sigma, the micro
//    sign as mu); digits, superscript digits and the ASCII punctuation as
//    they are; the typographic apostrophes as ' and the dashes as -;
//  - a combining accent as nothing, so that a decomposed letter folds as
//    the composed one does;
//  - control characters, other signs and the graphic characters (box
//    drawing, shades, arrows, symbols) as a blank;
//  - any other character (of another script) as itself, in UTF-8.
void append_folded(std::string& out, char32_t character);

// Code page 437 text folded character by character, through its Unicode
// forms, so that 0x89 and U+00EB fold alike; appended, or returned.
void append_fold_cp437(std::string& out, std::string_view cp437);
std::string fold_cp437(std::string_view cp437);
// UTF-8 text folded the same way; a byte that is no UTF-8 folds as a blank.
std::string fold_utf8(std::string_view utf8);

}  // namespace text
