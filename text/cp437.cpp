#include "text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace text {

namespace {

constexpr char32_t LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The upper half sorted by Unicode value, for typed characters.
using Pair = std::pair<char32_t, unsigned char>;
const std::array<Pair, 128>& typed_forms() {
    static const std::array<Pair, 128> forms = [] {
        std::array<Pair, 128> sorted{};
        for (int i = 0; i < 128; ++i) sorted[i] = {HIGH[i], static_cast<unsigned char>(0x80 + i)};
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }();
    return forms;
}

}  // namespace

char32_t cp437_to_unicode(unsigned char character) {
    if (character >= 0x80) return HIGH[character - 0x80];
    if (character < 0x20) return LOW[character];
    if (character == 0x7F) return 0x2302;
    return character;
}

int unicode_to_cp437(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
    const auto& forms = typed_forms();
    auto it = std::lower_bound(forms.begin(), forms.end(), Pair{character, 0});
    if (it != forms.end() && it->first == character) return it->second;
    return -1;
}

int typed_to_cp437(char32_t character) {
    if (character == 0xA0) return ' ';
    return unicode_to_cp437(character);
}

namespace {

// Where the run of printable ASCII from `i` ends: bytes that are their
// own code page 437 character and their own UTF-8.
size_t plain_ascii_end(std::string_view s, size_t i) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) < 0x7F) ++i;
    return i;
}

}  // namespace

bool utf8_to_typed_text(std::string_view utf8, std::string* cp437, std::string* refused) {
    cp437->clear();
    for (size_t i = 0; i < utf8.size();) {
        if (const size_t end = plain_ascii_end(utf8, i); end > i) {
            cp437->append(utf8.data() + i, end - i);
            i = end;
            continue;
        }
        const size_t at = i;
        const long c = next_utf8(utf8, &i);
        const int mapped = c < 0 ? -1 : typed_to_cp437(static_cast<char32_t>(c));
        if (mapped < 0) {
            *refused = c < 0 ? std::string() : std::string(utf8.substr(at, i - at));
            return false;
        }
        *cp437 += static_cast<char>(mapped);
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

long next_utf8(std::string_view s, size_t* i) {
    const unsigned char b = static_cast<unsigned char>(s[*i]);
    int extra = 0;
    long c = b;
    if (b >= 0x80) {
        if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1F;
        else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0F;
        else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07;
        else return -1;
    }
    if (*i + static_cast<size_t>(extra) >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cont = static_cast<unsigned char>(s[*i + static_cast<size_t>(k)]);
        if ((cont & 0xC0) != 0x80) return -1;
        c = (c << 6) | (cont & 0x3F);
    }
    static constexpr long SHORTEST[] = {0, 0x80, 0x800, 0x10000};
    if (c < SHORTEST[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    *i += static_cast<size_t>(extra) + 1;
    return c;
}

size_t first_non_utf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) ++i;  // ASCII is itself
        else if (next_utf8(bytes, &i) < 0) return i;
    }
    return std::string_view::npos;
}

std::string text_to_utf8(std::string_view cp437) { return text_to_utf8(cp437, HIGH); }

std::string utf8_to_text(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const long c = next_utf8(utf8, &i);
        if (c < 0) ++i;
        const int mapped = c < 0 ? -1 : c < 0x80 ? static_cast<int>(c) : unicode_to_cp437(static_cast<char32_t>(c));
        out += mapped < 0 ? '?' : static_cast<char>(mapped);
    }
    return out;
}

std::string text_to_utf8(std::string_view bytes, const char32_t (&upper_half)[128]) {
    std::string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c < 0x80) out += byte;
        else append_utf8(out, upper_half[c - 0x80]);
    }
    return out;
}

}  // namespace text
