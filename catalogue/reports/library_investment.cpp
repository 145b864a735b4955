#include "catalogue/reports/library_investment.h"

#include <cstring>
#include <functional>

#include "catalogue/reports/money.h"
#include "catalogue/reports/page_layout.h"
#include "catalogue/rules/one_change.h"

namespace catalogue {

namespace ct = tables::catalogue_tables;

namespace {

// One row per edition, in order of location description, then title, ISBN,
// code and edition: every edition gives a distinct row.
// clang-format off
constexpr ct::TableDef LOCTEMP{
    "LOCTEMP", 7,
    {"LOC_DESC", "TITLE", "ISBN", "BOOK_CODE", "EDITION", "NUM_COPYS", "COV_PRICE"},
    {"A31", "A51", "A26", "N", "N", "N", "A9"},
    5, 0, {}, 0, 0};
// clang-format on
enum LocTempField : int {
    LOCTEMP_LOC_DESC,
    LOCTEMP_TITLE,
    LOCTEMP_ISBN,
    LOCTEMP_BOOK_CODE,
    LOCTEMP_EDITION,
    LOCTEMP_NUM_COPYS,
    LOCTEMP_COV_PRICE
};

// Copies and money of a group or a section. The copies count copies, not
// titles: the sum of NUM_COPYS.
struct Sums {
    int64_t copies = 0;
    Cents investment = 0;

    void add(const Sums& other) {
        copies += other.copies;
        investment += other.investment;
    }
    void add_edition(const char* price, int32_t copies_of_edition) {
        copies += copies_of_edition;
        investment += edition_investment(read_price(price), copies_of_edition);
    }
};

constexpr const char* RULE_LINE = "\t==============================     ==========     ==========\n\r";
constexpr const char* DASHES_LINE = "\t------------------------------     ----------     ----------\n\r";

constexpr const char* CATEGORY_HEADINGS[] = {
    "\n\r", "\t           CATEGORY                BOOK COUNT     INVESTMENT\n\r", DASHES_LINE, "\n\r"};
constexpr const char* LOCATION_HEADINGS[] = {
    "\n\r", "\t            LOCATION               BOOK COUNT     INVESTMENT\n\r", DASHES_LINE, "\n\r"};

// A section: its table, the line of a group, the page start and the sums of
// one row of its table.
struct Section {
    const char* printing_message;
    int desc_field;            // index in TempTable::fields
    int desc_size;             // buffer of the description
    const char* group_format;  // description, copies, amount (formatted)
    PageStart page_start;
    Sums (*row_sums)(const ReportTables& tables, const TempTable& row);
};

// A book's editions, found by its code.
Sums category_row_sums(const ReportTables& t, const TempTable& row) {
    Sums sums;
    int32_t book = 0;
    tables::unexamined(tables::get_long(row.record, row.fields[CATTEMP_BOOK_CODE], &book));
    const BookTables& b = t.books;
    tables::unexamined(for_each_match(b.bookdet, b.bookdet_record, ct::BOOKDET_BOOKCODE, book, [&] {
        int32_t code = 0;
        Edition edition;
        tables::unexamined(get_edition(b.bookdet_record, &code, &edition));
        sums.add_edition(edition.price, edition.copies);
    }));
    return sums;
}

// The edition of the row itself.
Sums location_row_sums(const ReportTables&, const TempTable& row) {
    Sums sums;
    char price[10] = "";
    int32_t copies = 0;
    tables::unexamined(tables::get_alpha(row.record, row.fields[LOCTEMP_COV_PRICE], sizeof price, price));
    tables::unexamined(tables::get_long(row.record, row.fields[LOCTEMP_NUM_COPYS], &copies));
    sums.add_edition(price, copies);
    return sums;
}

const Section CATEGORY_SECTION{"Printing library investment report (Category)...",
                               CATTEMP_CAT_DESC,
                               26,
                               "\t%-25s             %4lld           %s\n\r",
                               {"Library Investment by Category", CATEGORY_HEADINGS},
                               category_row_sums};
const Section LOCATION_SECTION{"Printing library investment report (Location)...",
                               LOCTEMP_LOC_DESC,
                               31,
                               "\t%-30s        %4lld           %s\n\r",
                               {"Library Investment by Location", LOCATION_HEADINGS},
                               location_row_sums};

void add_group_line(PageLayout& page, const Section& s, const char* description, const Sums& sums) {
    page.add_line(s.group_format, description, static_cast<long long>(sums.copies),
                  format_amount(sums.investment).c_str());
}

// The section's group lines, each placed on the page as a block, then its
// closing lines (the last group, the rule, the totals, a blank line) written
// without a page check. A section without rows has no page header.
void print_section(const ReportContext& c, PageLayout& page, const Section& s, const TempTable& table) {
    c.progress.message(s.printing_message);
    start_progress(c.progress, table.table);
    char previous[31] = "";
    bool first_row = true;
    Sums group, total;
    tables::ErrorCode found = tables::first_record(table.table);
    if (found == tables::OK) page.start_page(s.page_start);
    for (; found == tables::OK; found = tables::next_record(table.table)) {
        c.progress.step();
        tables::unexamined(tables::get_record(table.table, table.record));
        char description[31] = "";
        tables::unexamined(tables::get_alpha(table.record, table.fields[s.desc_field], s.desc_size, description));
        if (first_row) {
            first_row = false;
            std::strcpy(previous, description);
        }
        if (std::strcmp(description, previous) != 0) {
            add_group_line(page, s, previous, group);
            page.print_block(s.page_start);
            std::strcpy(previous, description);
            total.add(group);
            group = Sums{};
        }
        group.add(s.row_sums(c.tables, table));
    }
    add_group_line(page, s, previous, group);
    total.add(group);
    page.add_line("%s", RULE_LINE);
    page.add_line("\t                                      %4lld           %s\n\r",
                  static_cast<long long>(total.copies), format_amount(total.investment).c_str());
    page.add_line("\n\r");
    page.flush_block();
}

// Each book in code order, read, until `visit` stops; the progress bar
// counts the books.
ReportStop walk_books(const ReportContext& c, const std::function<ReportStop(int32_t code, BookHeader& book)>& visit) {
    const BookTables& b = c.tables.books;
    start_progress(c.progress, b.bookhdr_by_code);
    for (tables::ErrorCode found = tables::first_record(b.bookhdr_by_code); found == tables::OK;
         found = tables::next_record(b.bookhdr_by_code)) {
        c.progress.step();
        int32_t code = 0;
        BookHeader book;
        read_book(b, b.bookhdr_by_code, &code, &book);
        if (ReportStop stop = visit(code, book)) return stop;
    }
    return {};
}

// One row per edition, with its book's title, ISBN and code and the
// description of its location.
ReportStop gather_location_rows(const ReportContext& c, const TempTable& loctemp) {
    const ReportTables& t = c.tables;
    const BookTables& b = t.books;
    LookupMemo descriptions;
    return walk_books(c, [&](int32_t code, const BookHeader& book) {
        ReportStop stop;
        tables::unexamined(for_each_match(b.bookdet, b.bookdet_record, ct::BOOKDET_BOOKCODE, code, [&] {
            int32_t edition_of = 0;
            Edition edition;
            tables::unexamined(get_edition(b.bookdet_record, &edition_of, &edition));
            char description[31] = "";
            descriptions.describe(t.LOCLKP, edition.location, description, sizeof description);
            const RecordHandle r = loctemp.record;
            const tables::ErrorCode filled =
                first_failure({tables::put_alpha(r, loctemp.fields[LOCTEMP_TITLE], book.title),
                               tables::put_alpha(r, loctemp.fields[LOCTEMP_ISBN], book.isbn),
                               tables::put_alpha(r, loctemp.fields[LOCTEMP_LOC_DESC], description),
                               tables::put_alpha(r, loctemp.fields[LOCTEMP_COV_PRICE], edition.price),
                               tables::put_long(r, loctemp.fields[LOCTEMP_BOOK_CODE], code),
                               tables::put_long(r, loctemp.fields[LOCTEMP_NUM_COPYS], edition.copies),
                               tables::put_long(r, loctemp.fields[LOCTEMP_EDITION], edition.edition)});
            if (!stop) stop = append_temp_row(LOCTEMP, loctemp, filled);
        }));
        return stop;
    });
}

}  // namespace

ReportStop gather_category_rows(const ReportContext& c, const TempTable& cattemp) {
    const ReportTables& t = c.tables;
    LookupMemo descriptions;
    return walk_books(c, [&](int32_t code, BookHeader& book) {
        char description[26] = "";
        descriptions.describe(t.CATLKP, book.category, description, sizeof description);
        const RecordHandle r = cattemp.record;
        const tables::ErrorCode filled =
            first_failure({tables::put_alpha(r, cattemp.fields[CATTEMP_TITLE], book.title),
                           tables::put_alpha(r, cattemp.fields[CATTEMP_ISBN], book.isbn),
                           tables::put_alpha(r, cattemp.fields[CATTEMP_CAT_DESC], description),
                           tables::put_long(r, cattemp.fields[CATTEMP_BOOK_CODE], code)});
        return append_temp_row(CATTEMP, cattemp, filled);
    });
}

ReportStop print_library_investment(const ReportContext& c) {
    PageLayout page(c.sink, c.licensee, c.clock());
    TempTable cattemp, loctemp;
    c.progress.message("Compiling data for report (Category)...");
    if (ReportStop stop =
            make_temp_table(CATTEMP, &cattemp, [&](const TempTable& t) { return gather_category_rows(c, t); }))
        return stop;
    c.progress.message("Compiling data for report (Location)...");
    if (ReportStop stop =
            make_temp_table(LOCTEMP, &loctemp, [&](const TempTable& t) { return gather_location_rows(c, t); })) {
        close_temp_table(cattemp);
        return stop;
    }
    print_section(c, page, CATEGORY_SECTION, cattemp);
    remove_temp_table(CATTEMP, cattemp);
    page.restart_pages();
    print_section(c, page, LOCATION_SECTION, loctemp);
    remove_temp_table(LOCTEMP, loctemp);
    page.end_report();
    return {};
}

}  // namespace catalogue
