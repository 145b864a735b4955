#include "text/search_fold.h"

#include <array>

#include "text/cp437.h"

namespace text {

namespace {

// Latin-1 Supplement and Latin Extended-A, U+00C0 to U+017F, by runs of
// characters that fold alike.
struct Run {
    char32_t first, last;
    const char* folded;
};
constexpr Run LATIN[] = {
    {0xC0, 0xC5, "a"},    {0xC6, 0xC6, "ae"},   {0xC7, 0xC7, "c"},   {0xC8, 0xCB, "e"},   {0xCC, 0xCF, "i"},
    {0xD0, 0xD0, "d"},    {0xD1, 0xD1, "n"},    {0xD2, 0xD6, "o"},   {0xD7, 0xD7, " "},   {0xD8, 0xD8, "o"},
    {0xD9, 0xDC, "u"},    {0xDD, 0xDD, "y"},    {0xDE, 0xDE, "th"},  {0xDF, 0xDF, "ss"},  {0xE0, 0xE5, "a"},
    {0xE6, 0xE6, "ae"},   {0xE7, 0xE7, "c"},    {0xE8, 0xEB, "e"},   {0xEC, 0xEF, "i"},   {0xF0, 0xF0, "d"},
    {0xF1, 0xF1, "n"},    {0xF2, 0xF6, "o"},    {0xF7, 0xF7, " "},   {0xF8, 0xF8, "o"},   {0xF9, 0xFC, "u"},
    {0xFD, 0xFD, "y"},    {0xFE, 0xFE, "th"},   {0xFF, 0xFF, "y"},   {0x100, 0x105, "a"}, {0x106, 0x10D, "c"},
    {0x10E, 0x111, "d"},  {0x112, 0x11B, "e"},  {0x11C, 0x123, "g"}, {0x124, 0x127, "h"}, {0x128, 0x131, "i"},
    {0x132, 0x133, "ij"}, {0x134, 0x135, "j"},  {0x136, 0x138, "k"}, {0x139, 0x142, "l"}, {0x143, 0x14B, "n"},
    {0x14C, 0x151, "o"},  {0x152, 0x153, "oe"}, {0x154, 0x159, "r"}, {0x15A, 0x161, "s"}, {0x162, 0x167, "t"},
    {0x168, 0x173, "u"},  {0x174, 0x175, "w"},  {0x176, 0x178, "y"}, {0x179, 0x17E, "z"}, {0x17F, 0x17F, "s"},
};

const char* latin(char32_t c) {
    for (const Run& run : LATIN)
        if (c >= run.first && c <= run.last) return run.folded;
    return " ";
}

// The other characters of code page 437's upper half and their kin.
const char* symbol(char32_t c) {
    switch (c) {
        case 0xAA: return "a";  // feminine ordinal
        case 0xBA: return "o";  // masculine ordinal
        case 0xB2: return "2";
        case 0xB3: return "3";
        case 0xB9: return "1";
        case 0x192: return "f";  // f with hook
        case 0x207F:
            return "n";  // superscript n
        // clang-format off
        case 0x2018: case 0x2019: case 0x201B: case 0x2032: case 0x2BC: return "'";
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: return "-";
        // clang-format on
        default: return nullptr;
    }
}

// The folded forms of the 256 code page 437 characters, made once.
const std::array<std::string, 256>& cp437_forms() {
    static const std::array<std::string, 256> forms = [] {
        std::array<std::string, 256> made;
        // 0x01 to 0x1F and 0x7F are the PC's graphic characters: blanks.
        for (int c = 0; c < 256; ++c)
            append_folded(made[c], c < 0x20 || c == 0x7F ? U' ' : cp437_to_unicode(static_cast<unsigned char>(c)));
        return made;
    }();
    return forms;
}

}  // namespace

void append_folded(std::string& out, char32_t c) {
    if (c < 0x80) {
        if (c < 0x20 || c == 0x7F) out += ' ';
        else if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else out += static_cast<char>(c);
        return;
    }
    if (const char* s = symbol(c)) {
        out += s;
        return;
    }
    if (c >= 0x300 && c <= 0x36F) return;  // combining accents
    if (c == 0xB5) c = 0x3BC;              // micro sign: mu
    if (c == 0x3C2) c = 0x3C3;             // final sigma
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) c += 0x20;
    if (c < 0xC0) {
        out += ' ';  // no-break space, signs and marks of Latin-1
    } else if (c <= 0x17F) {
        out += latin(c);
    } else if (c >= 0x2000 && c <= 0x2BFF) {
        out += ' ';  // punctuation, signs, arrows, mathematics, box drawing, shapes
    } else {
        append_utf8(out, c);
    }
}

void append_fold_cp437(std::string& out, std::string_view cp437) {
    const auto& forms = cp437_forms();
    for (char byte : cp437) {
        const unsigned char c = static_cast<unsigned char>(byte);
        // Most of a catalogue's text is ASCII: it needs no table.
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if (c >= 0x20 && c < 0x7F) out += byte;
        else out += forms[c];
    }
}

std::string fold_cp437(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    append_fold_cp437(out, cp437);
    return out;
}

std::string fold_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const long c = next_utf8(utf8, &i);
        if (c < 0) {
            out += ' ';
            ++i;
        } else {
            append_folded(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

}  // namespace text
