#include "catalogue/reports/books_by_title.h"

#include <string>

#include "catalogue/reports/page_layout.h"

namespace catalogue {

namespace {

// The labels that start the author and edition lines; continuation lines
// have 17 blanks, so that every name and edition text starts in one column.
constexpr const char* AUTHORS_LABEL = "       AUTHOR(S):";
constexpr const char* EDITION_LABEL = "         EDITION:";
constexpr const char* CONTINUATION = "                 ";

constexpr PageStart PAGE_START{"Books by Title"};

void add_authors(const ReportTables& t, PageLayout& page, int32_t book) {
    const char* label = AUTHORS_LABEL;
    for_each_match(t.BOOKAUTH, t.bookauth_record, t.bookauth.BOOK_CODE, book, [&] {
        char last[31] = "", first[31] = "";
        tables::get_alpha(t.bookauth_record, t.bookauth.AUTH_LAST, sizeof last, last);
        tables::get_alpha(t.bookauth_record, t.bookauth.AUTH_FRST, sizeof first, first);
        if (label == AUTHORS_LABEL) page.add_line("\n\r");
        page.add_line("%s %s %s\n\r", label, first, last);
        label = CONTINUATION;
    });
}

void add_editions(const ReportTables& t, PageLayout& page, int32_t book) {
    const char* label = EDITION_LABEL;
    for_each_match(t.BOOKDET, t.bookdet_record, t.bookdet.BOOKCODE, book, [&] {
        int32_t edition = 0, publisher = 0, cover = 0;
        char copyright[10] = "", publisher_text[41] = "", cover_text[26] = "";
        tables::get_long(t.bookdet_record, t.bookdet.EDITION, &edition);
        tables::get_alpha(t.bookdet_record, t.bookdet.COPYRIGHT, sizeof copyright, copyright);
        tables::get_long(t.bookdet_record, t.bookdet.PUB_CODE, &publisher);
        tables::get_long(t.bookdet_record, t.bookdet.COV_CODE, &cover);
        lookup_description(t.PUBLKP.table, t.PUBLKP.record, t.PUBLKP.desc_field, &publisher,
                           publisher_text, sizeof publisher_text);
        lookup_description(t.COVLKP.table, t.COVLKP.record, t.COVLKP.desc_field, &cover, cover_text,
                           sizeof cover_text);
        page.add_line("\n\r");
        page.add_line("%s %ld%s Edition, Copyright %s, %s\n\r", label, static_cast<long>(edition),
                      ordinal_suffix(edition), copyright, cover_text);
        page.add_line("                  Published By %s\n\r", publisher_text);
        label = CONTINUATION;
    });
}

// The block of the book that BOOKHDR_TITLE stands on.
void add_book(const ReportTables& t, PageLayout& page) {
    BookRow book = read_book(t, t.BOOKHDR_TITLE);
    page.add_line("TITLE: %s\n\r", book.title);
    page.add_line("\n\r");
    page.add_line("            ISBN: %s\n\r", book.isbn);
    add_authors(t, page, book.code);
    add_editions(t, page, book.code);
    trim_trailing_blanks(book.comment);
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
    PageLayout page(c.sink, c.licensee, c.clock());
    c.progress.message("Printing list of books by title...");
    tables::ErrorCode found = tables::first_record(t.BOOKHDR_TITLE);
    start_progress(c.progress, t.BOOKHDR_TITLE);
    page.start_page(PAGE_START);
    for (; found == tables::OK; found = tables::next_record(t.BOOKHDR_TITLE)) {
        c.progress.step();
        add_book(t, page);
        page.print_block(PAGE_START);
    }
    page.end_report();
    return {};
}

}  // namespace catalogue
