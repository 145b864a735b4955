// The words of the search by any word (book_search.h), from folded text
// (text/search_fold.h: case and accents ignored). A word is a run of
// letters and digits; an apostrophe, a hyphen or a full stop between two
// runs binds them into one word that is also known by its runs, so that
// MOBY-DICK is found by "moby", "dick", "mobydick" and "moby-dick", and
// TESS OF THE D'URBERVILLES by "urbervilles" and "d'urbervilles".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// The query's words from its folded text (text::fold_cp437 or fold_utf8),
// each as the search looks for it (its runs joined). None when the text
// holds no letter or digit.
std::vector<std::string> query_words(std::string_view folded);

// The words of stored code page 437 text, folded, appended to `out` each
// after a blank: a bound word by each of its runs and by the runs joined.
// `scratch` is working space, passed in so that a caller reading many rows
// reuses it.
void add_text_words(std::string& out, std::string& scratch, const char* cp437);

// An ISBN's words as add_text_words gives them, and the ISBN as one word
// without its hyphens and blanks (when it is not one word already), so that
// 0261102214 finds 0-261-10221-4.
void add_isbn_words(std::string& out, std::string& scratch, const char* cp437);

}  // namespace catalogue
