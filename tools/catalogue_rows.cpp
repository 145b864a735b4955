/*
 * Builds the catalogue form's rows of one book from its header and from the author and edition
 * rows found under its code. The parts are read first, then the fields that the book's rows share
 * are made once and each edition's fields are appended to a copy of them. Descriptions keeps the
 * text of codes it has met, so one object should serve a whole run of books.
 */
#include "catalogue_rows.h"

#include "catalogue/reports/report.h"
#include "catalogue/rules/lookup_entry.h"
#include "catalogue/rules/one_change.h"
#include "catalogue_form.h"
#include "tables/catalogue_tables.h"
#include "text/cp437.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

// Takes off leading blanks only: "  12.50" gives "12.50", and a text of blanks gives "".
std::string trimmed(const char* text) {
    std::string s(text);
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

// The book's rows of one table into *rows, each read from the buffer by `get`.
template <typename Row>
tables::ErrorCode rows_of_book(tables::TableHandle table, tables::RecordHandle record, tables::FieldHandle field,
                               int32_t code, tables::ErrorCode (*get)(tables::RecordHandle, int32_t*, Row*),
                               std::vector<Row>* rows) {
    tables::ErrorCode read = tables::OK;  // the first row that could not be read
    const tables::ErrorCode walked = catalogue::for_each_match(table, record, field, code, [&] {
        Row row;
        int32_t of = 0;
        // The callback returns nothing and so cannot stop the walk; after a failed read the later
        // matches are passed over and the first error is kept.
        if (read == tables::OK) read = get(record, &of, &row);
        if (read == tables::OK) rows->push_back(row);
    });
    return catalogue::first_failure({walked, read});
}

}  // namespace

// Rows are appended, so *parts should come in empty; after an error it may hold some of them.
tables::ErrorCode read_book_parts(const Catalogue& c, int32_t code, BookParts* parts) {
    const catalogue::BookTables& b = c.books;
    if (tables::ErrorCode e = rows_of_book(b.bookauth, b.bookauth_record, ct::BOOKAUTH_BOOK_CODE, code,
                                           catalogue::get_author, &parts->authors))
        return e;
    return rows_of_book(b.bookdet, b.bookdet_record, ct::BOOKDET_BOOKCODE, code, catalogue::get_edition,
                        &parts->editions);
}

const std::string& Descriptions::of(int kind, int32_t code) {
    // The entry is made before the lookup, so a code whose lookup fails stays known as empty and
    // is not tried again. References handed out earlier stay valid, as unordered_map does not move
    // its elements when it grows.
    auto [it, added] = known_[kind].try_emplace(code);
    if (!added || code == 0) return it->second;
    const catalogue::LookupHandles& l = c_.by_code[kind];
    char text[ct::LOOKUP_KINDS[1].width + 2] = {};
    if (catalogue::lookup_description(l.table, l.record, l.desc_field, &code, text, sizeof text) == tables::OK)
        it->second = text::text_to_utf8(text);
    return it->second;
}

tables::ErrorCode book_rows(const Catalogue& c, Descriptions& descriptions, int32_t code,
                            const catalogue::BookHeader& book, std::vector<CsvRecord>* out) {
    BookParts parts;
    if (tables::ErrorCode e = read_book_parts(c, code, &parts)) return e;
    std::vector<AuthorName> authors;
    for (const catalogue::Author& author : parts.authors)
        authors.push_back({text::text_to_utf8(author.last), text::text_to_utf8(author.first)});
    // The first five columns, in the order of CatalogueColumn; the seven appended below for an
    // edition complete the twelve.
    const CsvRecord book_fields = {text::text_to_utf8(book.title), text::text_to_utf8(book.isbn),
                                   descriptions.of(0, book.category), text::text_to_utf8(book.comment),
                                   join_authors(authors)};
    std::vector<CsvRecord> rows;
    for (const catalogue::Edition& ed : parts.editions) {
        CsvRecord row = book_fields;
        row.insert(row.end(), {std::to_string(ed.edition), text::text_to_utf8(ed.copyright),
                               descriptions.of(1, ed.publisher), descriptions.of(2, ed.cover), trimmed(ed.price),
                               std::to_string(ed.copies), descriptions.of(3, ed.location)});
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        rows.push_back(book_fields);
        // Seven empty fields are added, so the row is as wide as the header.
        rows.back().resize(COLUMN_COUNT);
    }
    *out = std::move(rows);
    return tables::OK;
}

}  // namespace tool
