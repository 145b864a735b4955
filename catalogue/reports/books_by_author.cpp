#include "catalogue/reports/books_by_author.h"

#include <string>

#include "catalogue/reports/grouped_listing.h"
#include "catalogue/rules/one_change.h"
#include "catalogue/rules/text_rules.h"
#include "tables/catalogue_tables.h"
#include "text/blanks.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

// One row per book-author pair of BOOKAUTH, with the book's title and ISBN.
// The book's code is part of the key, so that one author's two books of the
// same title both have their row; the order is last name, first name, title
// (then ISBN and code).
// clang-format off
constexpr ct::TableDef AUTHTEMP{
    "AUTHTEMP", 5, {"AUTH_LAST", "AUTH_FRST", "TITLE", "ISBN", "BOOK_CODE"},
    {"A31", "A31", "A51", "A26", "N"}, 5, 0, {}, 0, 0};
// clang-format on
enum AuthTempField : int { AUTHTEMP_AUTH_LAST, AUTHTEMP_AUTH_FRST, AUTHTEMP_TITLE, AUTHTEMP_ISBN, AUTHTEMP_BOOK_CODE };

// BOOKAUTH in its key order; a book code that BOOKHDR lacks gives a blank
// title and ISBN.
ReportStop gather_author_rows(const ReportContext& c, const TempTable& authtemp) {
    const BookTables& b = c.tables.books;
    start_progress(c.progress, b.bookauth);
    // BOOKAUTH is in code order: a book's authors follow one another, and
    // its row is read once for them all.
    int32_t book_of = -1;
    BookHeader book;
    for (tables::ErrorCode found = tables::first_record(b.bookauth); found == tables::OK;
         found = tables::next_record(b.bookauth)) {
        c.progress.step();
        int32_t code = 0;
        Author author;
        tables::unexamined(tables::get_record(b.bookauth, b.bookauth_record));
        tables::unexamined(get_author(b.bookauth_record, &code, &author));
        if (code != book_of) {
            book_of = code;
            book = BookHeader{};
            int32_t found_code = 0;
            if (tables::put_long(b.bookhdr_record, ct::BOOKHDR_BOOK_CODE, code) == tables::OK &&
                tables::search_field(b.bookhdr_by_code, b.bookhdr_record, ct::BOOKHDR_BOOK_CODE,
                                     tables::SEARCH_FIRST) == tables::OK)
                read_book(b, b.bookhdr_by_code, &found_code, &book);
        }
        const RecordHandle r = authtemp.record;
        const tables::ErrorCode filled =
            first_failure({tables::put_alpha(r, authtemp.fields[AUTHTEMP_AUTH_LAST], author.last),
                           tables::put_alpha(r, authtemp.fields[AUTHTEMP_AUTH_FRST], author.first),
                           tables::put_alpha(r, authtemp.fields[AUTHTEMP_TITLE], book.title),
                           tables::put_alpha(r, authtemp.fields[AUTHTEMP_ISBN], book.isbn),
                           tables::put_long(r, authtemp.fields[AUTHTEMP_BOOK_CODE], code)});
        if (ReportStop stop = append_temp_row(AUTHTEMP, authtemp, filled)) return stop;
    }
    return {};
}

// Authors are told apart by the pair of names without trailing blanks.
void read_row(const TempTable& t, ListingRow* row) {
    char last[ct::NAME_SIZE] = "", first[ct::NAME_SIZE] = "";
    tables::unexamined(tables::get_alpha(t.record, t.fields[AUTHTEMP_AUTH_LAST], sizeof last, last));
    tables::unexamined(tables::get_alpha(t.record, t.fields[AUTHTEMP_AUTH_FRST], sizeof first, first));
    tables::unexamined(tables::get_alpha(t.record, t.fields[AUTHTEMP_TITLE], sizeof row->title, row->title));
    tables::unexamined(tables::get_alpha(t.record, t.fields[AUTHTEMP_ISBN], sizeof row->isbn, row->isbn));
    text::cut_trailing_blanks(last, sizeof last);
    text::cut_trailing_blanks(first, sizeof first);
    row->group[0] = last;
    row->group[1] = first;
    row->heading = std::string(last) + ", " + first;
}

const GroupedListing LISTING{AUTHTEMP,
                             COMPILING_DATA,
                             gather_author_rows,
                             "Printing list of books by author...",
                             {"List of books by Author"},
                             "       ISBN: %s\n\r",
                             read_row};

}  // namespace

ReportStop print_books_by_author(const ReportContext& c) { return print_grouped_listing(c, LISTING); }

}  // namespace catalogue
