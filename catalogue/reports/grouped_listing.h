// The two short listings, Books by Category and Books by Author: a temporary
// table in the listing's order, printed as a heading for each group followed
// by the title and ISBN of each of its books.
//
// A block is a book's two lines, with the group's heading (a blank line, the
// heading, a blank line) before them when the group changes, so that a
// heading never stands alone at the foot of a page. The walk starts with
// empty group names: a first group whose names are empty gets no heading.
#pragma once

#include <string>

#include "catalogue/reports/page_layout.h"
#include "catalogue/reports/report.h"
#include "catalogue/reports/temp_table.h"
#include "tables/catalogue_tables.h"

namespace catalogue {

// One row of the listing's table as the listing prints it.
struct ListingRow {
    std::string group[2];  // the names that tell groups apart (a second one, or empty)
    std::string heading;   // the group's heading
    char title[51] = "";
    char isbn[26] = "";
};

// The compiling message of both listings.
inline constexpr const char* COMPILING_DATA = "Compiling data for report...";

struct GroupedListing {
    const tables::catalogue_tables::TableDef& table;
    const char* compiling_message;
    ReportStop (*gather)(const ReportContext& context, const TempTable& table);
    const char* printing_message;
    PageStart page_start;
    const char* isbn_format;  // the ISBN line, with its own indent
    // Reads the row the table stands on (get_record done) into *row.
    void (*read_row)(const TempTable& table, ListingRow* row);
};

// Makes and fills the table, prints the listing, ends with the closing form
// feed line and removes the table. With no rows, only that line is printed.
ReportStop print_grouped_listing(const ReportContext& context, const GroupedListing& listing);

}  // namespace catalogue
