// Deterministic catalogue data for benchmarks: books shaped like BOOKHDR rows
// and editions shaped like BOOKDET rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench_data {

struct BookRow {
    int32_t code;
    std::string title;  // upper case, at most 50 characters
    std::string isbn;   // an ISBN-10 with a right check digit
    int32_t cat;
    std::string comment;  // at most 65, often blank
};

struct EditionRow {
    int32_t bookcode;
    int32_t edition;
    std::string copyright;  // at most 8
    int32_t pub, cov;
    std::string price;  // at most 8
    int32_t loc, copies;
};

// Books with codes 1..count, in code order; titles repeat now and then, as
// real catalogues' do.
std::vector<BookRow> make_books(int count, uint64_t seed);
// `count` editions spread over the books 1..books (each book gets between
// none and a few), in key order (bookcode, edition).
std::vector<EditionRow> make_editions(int count, int books, uint64_t seed);
// A title of the same kind, for searches and updates.
std::string make_title(uint64_t key);

}  // namespace bench_data
