// The catalogue form's rows of a book as the tables hold it (catalogue_form.h):
// what `export --catalogue` writes for every book and `find --csv` for the
// books it finds.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/rules/book_writer.h"
#include "csv.h"
#include "open_catalogue.h"

namespace tool {

// The descriptions of lookup codes, as UTF-8, each looked up once: a
// catalogue has few lookup entries and many rows that use them.
class Descriptions {
public:
    explicit Descriptions(const Catalogue& c) : c_(c) {}
    // Of kind 0 to 3 (category, publisher, cover type, location); empty for
    // 0 or a code without entry.
    const std::string& of(int kind, int32_t code);

private:
    const Catalogue& c_;
    std::unordered_map<int32_t, std::string> known_[4];
};

// The authors and editions of the book with that code, in key order, read
// through c.books (moving those handles): OK, or the engine's error when one
// of them cannot be read.
struct BookParts {
    std::vector<catalogue::Author> authors;
    std::vector<catalogue::Edition> editions;
};
tables::ErrorCode read_book_parts(const Catalogue& c, int32_t code, BookParts* parts);

// The rows of the book with that code and header into *rows: one for each
// edition in edition order, or one with the edition columns empty when it
// has none. OK, or the error of read_book_parts.
tables::ErrorCode book_rows(const Catalogue& c, Descriptions& descriptions, int32_t code,
                            const catalogue::BookHeader& book, std::vector<CsvRecord>* rows);

}  // namespace tool
