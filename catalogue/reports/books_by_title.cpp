#include "catalogue/reports/books_by_title.h"

#include <string>

#include "catalogue/reports/page_layout.h"
#include "catalogue/rules/text_rules.h"
#include "tables/catalogue_tables.h"
#include "text/blanks.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

// The labels that start the author and edition lines; continuation lines
// have 17 blanks, so that every name and edition text starts in one column.
constexpr const char* AUTHORS_LABEL = "       AUTHOR(S):";
constexpr const char* EDITION_LABEL = "         EDITION:";
constexpr const char* CONTINUATION = "                 ";

constexpr PageStart PAGE_START{"Books by Title"};

void add_authors(const BookTables& b, PageLayout& page, int32_t book) {
    const char* label = AUTHORS_LABEL;
    tables::unexamined(for_each_match(b.bookauth, b.bookauth_record, ct::BOOKAUTH_BOOK_CODE, book, [&] {
        int32_t code = 0;
        Author author;
        tables::unexamined(get_author(b.bookauth_record, &code, &author));
        if (label == AUTHORS_LABEL) page.add_line("\n\r");
        page.add_line("%s %s %s\n\r", label, author.first, author.last);
        label = CONTINUATION;
    }));
}

void add_editions(const ReportTables& t, LookupMemo& descriptions, PageLayout& page, int32_t book) {
    const BookTables& b = t.books;
    const char* label = EDITION_LABEL;
    tables::unexamined(for_each_match(b.bookdet, b.bookdet_record, ct::BOOKDET_BOOKCODE, book, [&] {
        int32_t code = 0;
        Edition edition;
        tables::unexamined(get_edition(b.bookdet_record, &code, &edition));
        char publisher[41] = "", cover[26] = "";
        descriptions.describe(t.PUBLKP, edition.publisher, publisher, sizeof publisher);
        descriptions.describe(t.COVLKP, edition.cover, cover, sizeof cover);
        page.add_line("\n\r");
        page.add_line("%s %ld%s Edition, Copyright %s, %s\n\r", label, static_cast<long>(edition.edition),
                      ordinal_suffix(edition.edition), edition.copyright, cover);
        page.add_line("                  Published By %s\n\r", publisher);
        label = CONTINUATION;
    }));
}

// The block of the book that the title order stands on.
void add_book(const ReportTables& t, LookupMemo& descriptions, PageLayout& page) {
    int32_t code = 0;
    BookHeader book;
    read_book(t.books, t.books.bookhdr, &code, &book);
    page.add_line("TITLE: %s\n\r", book.title);
    page.add_line("\n\r");
    page.add_line("            ISBN: %s\n\r", book.isbn);
    add_authors(t.books, page, code);
    add_editions(t, descriptions, page, code);
    text::cut_trailing_blanks(book.comment, sizeof book.comment);
    if (book.comment[0]) {
        page.add_line("\n\r");
        page.add_line("  COMMENT: %s\n\r", book.comment);
    }
    page.add_line("\n\r");
    page.add_line("%s\n\r", std::string(80, '-').c_str());
}

}  // namespace

const char* ordinal_suffix(int32_t number) {
    if (number > 20) number %= 10;
    switch (number) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

ReportStop print_books_by_title(const ReportContext& c) {
    const ReportTables& t = c.tables;
    const TableHandle by_title = t.books.bookhdr;
    PageLayout page(c.sink, c.licensee, c.clock());
    LookupMemo descriptions;
    c.progress.message("Printing list of books by title...");
    tables::ErrorCode found = tables::first_record(by_title);
    start_progress(c.progress, by_title);
    page.start_page(PAGE_START);
    for (; found == tables::OK; found = tables::next_record(by_title)) {
        c.progress.step();
        add_book(t, descriptions, page);
        page.print_block(PAGE_START);
    }
    page.end_report();
    return {};
}

}  // namespace catalogue
