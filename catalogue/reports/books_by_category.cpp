#include "catalogue/reports/books_by_category.h"

#include "catalogue/reports/grouped_listing.h"
#include "catalogue/reports/library_investment.h"

namespace catalogue {

namespace {

void read_row(const TempTable& t, ListingRow* row) {
    char category[26] = "";
    tables::unexamined(tables::get_alpha(t.record, t.fields[CATTEMP_TITLE], sizeof row->title, row->title));
    tables::unexamined(tables::get_alpha(t.record, t.fields[CATTEMP_ISBN], sizeof row->isbn, row->isbn));
    tables::unexamined(tables::get_alpha(t.record, t.fields[CATTEMP_CAT_DESC], sizeof category, category));
    row->group[0] = category;
    row->heading = category;
}

const GroupedListing LISTING{CATTEMP,
                             COMPILING_DATA,
                             gather_category_rows,
                             "Printing list of books by category..",
                             {"List of books by Category"},
                             "            ISBN: %s\n\r",
                             read_row};

}  // namespace

ReportStop print_books_by_category(const ReportContext& c) { return print_grouped_listing(c, LISTING); }

}  // namespace catalogue
