#include "data_books.h"

#include <algorithm>
#include <cstdio>

namespace bench_data {

namespace {

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char* const kWords[] = {
    "ANCIENT", "ATLAS",    "AUTUMN", "BEYOND", "BIRDS",  "BLUE",    "BRIDGE",  "CASTLE", "CITY",    "CLOCK",
    "COAST",   "COMPLETE", "DARK",   "DAWN",   "DESERT", "DREAM",   "EARTH",   "EMPIRE", "EVENING", "FIELD",
    "FIRE",    "FOREST",   "GARDEN", "GLASS",  "GOLDEN", "GUIDE",   "HARBOUR", "HIDDEN", "HISTORY", "HOUSE",
    "ISLAND",  "JOURNEY",  "KING",   "LAKE",   "LAST",   "LETTERS", "LIGHT",   "LOST",   "MACHINE", "MAP",
    "MEMORY",  "MOUNTAIN", "NIGHT",  "NORTH",  "OCEAN",  "OLD",     "ORCHARD", "PAPER",  "PILGRIM", "QUEEN",
    "RAIN",    "RIVER",    "ROAD",   "SAILOR", "SECRET", "SHADOW",  "SILVER",  "SONG",   "STAR",    "STONE",
    "STORM",   "SUMMER",   "TALES",  "TIME",   "TOWER",  "TRAVELS", "VALLEY",  "VOYAGE", "WAR",     "WATER",
    "WILD",    "WIND",     "WINTER", "WOMAN",  "WORLD",  "YEARS",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// An ISBN-10 of the form 0-ddd-ddddd-c with a right check digit c.
std::string make_isbn(uint64_t r) {
    char digits[10];
    std::snprintf(digits, sizeof digits, "0%03u%05u", static_cast<unsigned>(r % 1000),
                  static_cast<unsigned>((r >> 10) % 100000));
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (10 - i) * (digits[i] - '0');
    const int check = (11 - sum % 11) % 11;
    return std::string("0-") + std::string(digits + 1, 3) + "-" + std::string(digits + 4, 5) + "-" +
           (check == 10 ? std::string("X") : std::to_string(check));
}

}  // namespace

std::string make_title(uint64_t key) {
    uint64_t r = mix(key);
    std::string t = (r & 7) == 0 ? "THE " : "";
    r >>= 3;
    const int words = 2 + static_cast<int>(r % 5);
    r >>= 3;
    for (int i = 0; i < words; ++i) {
        const char* w = kWords[r % kWordCount];
        r = mix(r);
        if (t.size() + (i ? 1 : 0) + std::char_traits<char>::length(w) > 50) break;
        if (i) t += ' ';
        t += w;
    }
    return t;
}

std::vector<BookRow> make_books(int count, uint64_t seed) {
    std::vector<BookRow> books;
    books.reserve(count);
    for (int code = 1; code <= count; ++code) {
        const uint64_t r = mix(seed ^ mix(code));
        BookRow b;
        b.code = code;
        b.title = make_title(seed * 1000003 + code);
        b.isbn = make_isbn(r);
        b.cat = static_cast<int32_t>(1 + (r >> 34) % 40);
        if ((r >> 40) % 3 == 0) b.comment = "Signed copy, dust jacket worn at the spine";
        books.push_back(std::move(b));
    }
    return books;
}

std::vector<EditionRow> make_editions(int count, int books, uint64_t seed) {
    std::vector<EditionRow> eds;
    eds.reserve(count);
    // Walk the books in order, giving each an edition count around the mean.
    const double mean = books > 0 ? static_cast<double>(count) / books : 0;
    double owed = 0;
    for (int code = 1; code <= books && static_cast<int>(eds.size()) < count; ++code) {
        const uint64_t r = mix(seed ^ mix(code * 31));
        owed += mean;
        int n = static_cast<int>(owed) + static_cast<int>(r % 3) - 1;
        if (code == books || n < 0) n = code == books ? count - static_cast<int>(eds.size()) : 0;
        n = std::min(n, count - static_cast<int>(eds.size()));
        owed -= n;
        for (int e = 1; e <= n; ++e) {
            const uint64_t q = mix(r + e);
            eds.push_back({code, e, std::to_string(1900 + q % 125), static_cast<int32_t>(1 + (q >> 8) % 500),
                           static_cast<int32_t>(1 + (q >> 20) % 6),
                           std::to_string(1 + (q >> 24) % 80) + "." + std::to_string(10 + (q >> 32) % 90),
                           static_cast<int32_t>(1 + (q >> 40) % 30), static_cast<int32_t>(1 + (q >> 48) % 3)});
        }
    }
    return eds;
}

}  // namespace bench_data
