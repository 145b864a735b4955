#include "catalogue/rules/text_rules.h"

#include <cstring>

namespace catalogue {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void capitalise_words(char* text, bool every_character) {
    if (text[0] == '\0') return;
    text[0] = upper(text[0]);
    for (char* p = text + 1; *p != '\0'; ++p) {
        if (every_character) {
            *p = upper(*p);
        } else if (*p == ' ' || *p == '-') {
            // The word's first letter is passed over so that it keeps its capital;
            // at the end of the text there is nothing to pass over.
            if (p[1] != ' ' && p[1] != '\0') {
                ++p;
                *p = upper(*p);
            }
        } else {
            *p = lower(*p);
        }
    }
}

void apply_title_rule(char* title, int size) {
    capitalise_words(title, true);
    static constexpr char LEADING[] = "THE ";
    static constexpr char TRAILING[] = ", THE";
    const std::size_t length = std::strlen(title);
    const std::size_t lead = sizeof LEADING - 1;
    if (std::strncmp(title, LEADING, lead) != 0) return;
    const std::size_t moved = length - lead + (sizeof TRAILING - 1);
    if (moved + 1 > static_cast<std::size_t>(size)) return;
    std::memmove(title, title + lead, length - lead + 1);
    std::strcat(title, TRAILING);
}

void apply_name_rule(char* name) { capitalise_words(name, false); }

}  // namespace catalogue
