#include "catalogue/rules/search_words.h"

#include "text/search_fold.h"

namespace catalogue {
namespace {

// Folded text: letters and digits (bytes from 0x80 on are letters of other
// scripts in UTF-8), and the characters that bind two runs of them.
bool word_character(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u >= 0x80;
}
bool binder(char c) { return c == '\'' || c == '-' || c == '.'; }

// One word of folded text from `at` on: its runs of word characters with
// the binders between them, [*begin, *end); false when no word follows.
bool next_word(std::string_view folded, size_t* at, size_t* begin, size_t* end, int* runs) {
    size_t i = *at;
    const size_t n = folded.size();
    while (i < n && !word_character(folded[i])) ++i;
    if (i == n) return false;
    *begin = i;
    *runs = 0;
    for (;;) {
        while (i < n && word_character(folded[i])) ++i;
        ++*runs;
        size_t j = i;
        while (j < n && binder(folded[j])) ++j;
        if (j == i || j == n || !word_character(folded[j])) break;
        i = j;
    }
    *end = *at = i;
    return true;
}

// Calls run(from, to) for each run of word characters in folded[begin, end).
template <typename Run>
void each_run(std::string_view folded, size_t begin, size_t end, Run run) {
    for (size_t i = begin; i < end;) {
        size_t j = i;
        while (j < end && word_character(folded[j])) ++j;
        run(i, j);
        while (j < end && !word_character(folded[j])) ++j;
        i = j;
    }
}

// The word characters of folded[begin, end), appended: the runs joined.
void append_joined(std::string& out, std::string_view folded, size_t begin, size_t end) {
    each_run(folded, begin, end, [&](size_t i, size_t j) { out.append(folded, i, j - i); });
}

// The words of folded text as the search knows them, each after a blank: a
// bound word by each of its runs and by the runs joined.
void add_words(std::string& out, std::string_view folded) {
    size_t at = 0, begin = 0, end = 0;
    int runs = 0;
    while (next_word(folded, &at, &begin, &end, &runs)) {
        if (runs > 1)
            each_run(folded, begin, end, [&](size_t i, size_t j) {
                out += ' ';
                out.append(folded, i, j - i);
            });
        out += ' ';
        append_joined(out, folded, begin, end);
    }
}

}  // namespace

std::vector<std::string> query_words(std::string_view folded) {
    std::vector<std::string> words;
    size_t at = 0, begin = 0, end = 0;
    int runs = 0;
    while (next_word(folded, &at, &begin, &end, &runs)) {
        std::string word;
        append_joined(word, folded, begin, end);
        words.push_back(std::move(word));
    }
    return words;
}

void add_text_words(std::string& out, std::string& scratch, const char* cp437) {
    scratch.clear();
    text::append_fold_cp437(scratch, cp437);
    add_words(out, scratch);
}

void add_isbn_words(std::string& out, std::string& scratch, const char* cp437) {
    scratch.clear();
    text::append_fold_cp437(scratch, cp437);
    add_words(out, scratch);
    size_t at = 0, begin = 0, end = 0;
    int runs = 0, words = 0;
    while (next_word(scratch, &at, &begin, &end, &runs)) ++words;
    if (words < 2) return;
    out += ' ';
    append_joined(out, scratch, 0, scratch.size());
}

}  // namespace catalogue
