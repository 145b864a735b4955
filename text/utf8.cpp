#include "text/utf8.h"

namespace text {

long next_utf8(std::string_view s, size_t* at) {
    const unsigned char lead = static_cast<unsigned char>(s[*at]);
    int extra = 0;
    long c = lead;
    if (lead >= 0x80) {
        if ((lead & 0xE0) == 0xC0) extra = 1, c = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0) extra = 2, c = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0) extra = 3, c = lead & 0x07;
        else return -1;
    }
    if (*at + static_cast<size_t>(extra) >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cont = static_cast<unsigned char>(s[*at + static_cast<size_t>(k)]);
        if ((cont & 0xC0) != 0x80) return -1;
        c = (c << 6) | (cont & 0x3F);
    }
    static constexpr long SHORTEST[] = {0, 0x80, 0x800, 0x10000};
    if (c < SHORTEST[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    *at += static_cast<size_t>(extra) + 1;
    return c;
}

size_t first_non_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();)
        if (next_utf8(bytes, &i) < 0) return i;
    return std::string_view::npos;
}

}  // namespace text
