// A whole generated catalogue for benchmarks: the eight tables as the
// installation makes them, filled with the books and editions of data_books.h,
// authors spread over the books, the lookup entries their codes refer to, and
// the settings row's counters at the highest codes handed out. Titles and
// names are stored as the screens store them (the title rule applied).
#pragma once

#include <cstdint>
#include <string>

namespace bench_data {

struct CatalogueSize {
    int books;
    int editions;
    int authors;
};

// A generated book's title as the catalogue stores it.
std::string stored_title(const std::string& title);

// Writes the catalogue into `dir`, which must hold no catalogue yet. Exits
// the program with a message on any engine error.
void write_catalogue(const std::string& dir, const CatalogueSize& size, uint64_t seed);

// The lookup entries write_catalogue makes: codes 1..count of each kind.
inline constexpr int CATEGORY_COUNT = 40;
inline constexpr int PUBLISHER_COUNT = 500;
inline constexpr int COVER_COUNT = 6;
inline constexpr int LOCATION_COUNT = 30;

}  // namespace bench_data
