// Library Investment: copies and money by category, then by location, each
// section with its totals. CATTEMP holds one row per book, LOCTEMP one per
// edition; the engine sorts them by description.
#pragma once

#include "catalogue/reports/report.h"
#include "catalogue/reports/temp_table.h"
#include "tables/catalogue_tables.h"

namespace catalogue {

ReportStop print_library_investment(const ReportContext& context);

inline constexpr ReportDefinition LIBRARY_INVESTMENT{"Library Investment Report", "Library Investment",
                                                     print_library_investment};

// CATTEMP, one row per book, made by this report and by Books by Category.
// Keyed on all four fields, so that every book gives a distinct row (two
// books of one title in one category among them), in order of category
// description, then title, ISBN and code.
// clang-format off
inline constexpr tables::catalogue_tables::TableDef CATTEMP{
    "CATTEMP", 4, {"CAT_DESC", "TITLE", "ISBN", "BOOK_CODE"}, {"A26", "A51", "A26", "N"}, 4, 0, {}, 0, 0};
// clang-format on
// Indexes of TempTable::fields.
enum CatTempField : int { CATTEMP_CAT_DESC, CATTEMP_TITLE, CATTEMP_ISBN, CATTEMP_BOOK_CODE };

// Fills the open CATTEMP from BOOKHDR in code order: a book's title, ISBN and
// code with the description of its category ("Lookup not on file" for a code
// that CATLKP lacks). The progress bar counts the books.
ReportStop gather_category_rows(const ReportContext& context, const TempTable& cattemp);

}  // namespace catalogue
