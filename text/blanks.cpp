#include "text/blanks.h"

#include <cstring>

namespace text {

void cut_trailing_blanks(char* text, int size) {
    if (!text || size <= 0) return;
    std::size_t length = strnlen(text, static_cast<std::size_t>(size - 1));
    text[length] = '\0';
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

}  // namespace text
