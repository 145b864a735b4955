// Reading UTF-8: the one decoder of the house, for text that comes from
// outside (typed on a UTF-8 terminal, read from a CSV file). Writing it is
// append_utf8 (cp437.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// The character of the UTF-8 text that starts at *at, *at then moved past
// it. -1, *at unchanged, when the bytes there are no UTF-8: a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or
// a value past U+10FFFF. *at must be below text.size().
long next_utf8(std::string_view text, size_t* at);

// Where the first byte that is no UTF-8 starts; npos when there is none.
size_t first_non_utf8(std::string_view bytes);

}  // namespace text
