// find: the books that match every word of a query, found as TKR's search
// window finds them (catalogue/rules/book_search.h), in title order.
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/reports/report.h"
#include "catalogue/rules/book_search.h"
#include "catalogue_form.h"
#include "catalogue_rows.h"
#include "commands.h"
#include "csv.h"
#include "data_directory.h"
#include "diagnostics.h"
#include "open_catalogue.h"
#include "output.h"
#include "spool.h"
#include "tables/catalogue_tables.h"
#include "text/cp437.h"
#include "text/search_fold.h"

namespace tool {

namespace {

namespace ct = tables::catalogue_tables;

int find_usage(const std::string& why) {
    std::fprintf(stderr, "tkr-tool: find: %s\nusage: tkr-tool [-C DIR] find [--csv] WORD...\n", why.c_str());
    return EXIT_USAGE;
}

// "5 copies", "1 copy".
std::string copies(int32_t n) { return std::to_string(n) + (n == 1 ? " copy" : " copies"); }

// One line into *line: title | authors | ISBN | each edition's location and
// copies. OK, or the engine's error when an author or edition cannot be read.
tables::ErrorCode book_line(const Catalogue& c, Descriptions& descriptions, int32_t code,
                            const catalogue::BookHeader& book, std::string* line) {
    BookParts parts;
    if (tables::ErrorCode e = read_book_parts(c, code, &parts)) return e;
    std::string authors, editions;
    for (const catalogue::Author& author : parts.authors) {
        if (!authors.empty()) authors += "; ";
        authors += text::text_to_utf8(author.last);
        // An author without a first name gets no comma: "Homer", but "Austen, Jane".
        if (author.first[0]) authors += ", " + text::text_to_utf8(author.first);
    }
    for (const catalogue::Edition& ed : parts.editions) {
        const std::string& location = descriptions.of(3, ed.location);
        if (!editions.empty()) editions += "; ";
        // Two editions might read "Shelf 2 (1 copy); no location (3 copies)".
        editions += (location.empty() ? "no location" : location) + " (" + copies(ed.copies) + ")";
    }
    *line = text::text_to_utf8(book.title) + " | " + authors + " | " + text::text_to_utf8(book.isbn) + " | " +
            editions + "\n";
    return tables::OK;
}

}  // namespace

int run_find(const std::string& dir, const std::vector<std::string>& args) {
    bool csv = false;
    std::string query;
    for (const std::string& a : args) {
        // --csv may stand anywhere among the words. A lone "-" is taken as part of the query,
        // while "-5" is refused as an unknown option.
        if (a == "--csv") csv = true;
        else if (a.size() > 1 && a[0] == '-') return find_usage("no option " + a);
        else query += a + " ";
    }
    // The space put after each argument keeps neighbouring words apart in the joined query. The
    // words are checked before the engine starts, so a usage error does not touch the data
    // directory.
    const std::vector<std::string> words = catalogue::query_words(text::fold_utf8(query));
    if (words.empty()) return find_usage("needs a word to look for");

    Engine engine(dir, Engine::Use::Read);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    Catalogue c;
    if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
    catalogue::BookSearch search;
    std::vector<int32_t> codes;
    if (tables::ErrorCode e = search.find(c.books, c.lookups, words, &codes)) return table_error(dir, "BOOKHDR", e);

    Descriptions descriptions(c);
    OutputSpool out;
    if (csv) out.append(csv_record(CsvRecord(CATALOGUE_COLUMNS, CATALOGUE_COLUMNS + COLUMN_COUNT)));
    const catalogue::BookTables& b = c.books;
    for (int32_t code : codes) {
        catalogue::BookHeader book;
        int32_t found = 0;
        // The code goes into the record buffer as the search key, the search on that one key field
        // finds the record, and get_record then fills the same buffer with it for get_book. Each
        // step runs only if the one before succeeded.
        tables::ErrorCode e = tables::put_long(b.bookhdr_record, ct::BOOKHDR_BOOK_CODE, code);
        if (e == tables::OK) e = tables::search_key(b.bookhdr_by_code, b.bookhdr_record, 1, tables::SEARCH_FIRST);
        if (e == tables::OK) e = tables::get_record(b.bookhdr_by_code, b.bookhdr_record);
        if (e == tables::OK) e = catalogue::get_book(b.bookhdr_record, &found, &book);
        if (e != tables::OK) return table_error(dir, "BOOKHDR", e);
        std::vector<CsvRecord> rows;
        std::string line;
        // An author or edition that cannot be read: its table is to blame.
        e = csv ? book_rows(c, descriptions, code, book, &rows) : book_line(c, descriptions, code, book, &line);
        if (e != tables::OK) return fail(engine_error(dir, e, tables::error_detail()));
        // Only one of `rows` and `line` has been filled: without --csv this loop finds no rows,
        // and with it the append below adds an empty string.
        for (CsvRecord& row : rows) {
            // Each cell goes through protected_cell, with no exception for numbers as in
            // export_table: "=1+1" is written as "'=1+1".
            for (std::string& cell : row) cell = protected_cell(cell);
            out.append(csv_record(row));
        }
        out.append(line);
    }
    // Written only after the last book was read, so an earlier error prints no partial list. A
    // failed write returns its own code and leaves the shutdown to the Engine destructor.
    if (int failed = write_output(STANDARD_STREAM, out, permissions_of_catalogue(dir))) return failed;
    // A search without a match exits with EXIT_FAILED, so that a script can tell it from one that
    // found a book; with --csv the header record is still written.
    return engine.finish(codes.empty() ? EXIT_FAILED : EXIT_OK);
}

}  // namespace tool
