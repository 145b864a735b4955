// Library Investment, byte for byte on small catalogues.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/reports/library_investment.h"
#include "report_fixture.h"

namespace report_test {
namespace {

using catalogue::LIBRARY_INVESTMENT;
using LibraryInvestment = ReportTest;
using tk_test::CATEGORY_HEADINGS;
using tk_test::category_line;
using tk_test::CATEGORY_PAGE;
using tk_test::LOCATION_HEADINGS;
using tk_test::location_line;
using tk_test::LOCATION_PAGE;
using tk_test::totals;

// 12.50 x 3 adds 37.50; a price that starts with a currency sign adds 0.00
// but its copies count; a book without editions joins its category with 0
// and 0.00 and is absent from the location section; codes missing from
// their lookup tables group under "Lookup not on file".
TEST_F(LibraryInvestment, SumsCopiesAndMoneyByCategoryThenByLocation) {
    lookup(tables.CATLKP, "Fantasy", 1);
    lookup(tables.CATLKP, "Science", 2);
    lookup(tables.LOCLKP, "Office", 1);
    lookup(tables.LOCLKP, "Study", 2);
    book(1, "HOBBIT, THE", "0-261", 1);
    edition(1, {.edition = 1, .price = "12.50", .location = 2, .copies = 3});
    edition(1, {.edition = 2, .price = "$5.00", .location = 1, .copies = 2});
    book(2, "DUNE", "0-441", 2);
    book(3, "EMMA", "0-14", 5);
    edition(3, {.edition = 1, .price = " 7.25", .location = 9, .copies = 1});

    const std::string expected =
        page_header(1, CATEGORY_PAGE) + CATEGORY_HEADINGS + category_line("Fantasy", "5", "37.50") +
        category_line("Lookup not on file", "1", "7.25") + category_line("Science", "0", "0.00") +
        totals("6", "44.75") + page_header(1, LOCATION_PAGE) + LOCATION_HEADINGS +
        location_line("Lookup not on file", "1", "7.25") + location_line("Office", "2", "0.00") +
        location_line("Study", "3", "37.50") + totals("6", "44.75") + CLOSING;
    EXPECT_EQ(run(LIBRARY_INVESTMENT), expected);

    EXPECT_EQ(progress.messages, (std::vector<std::string>{"Compiling data for report (Category)...",
                                                           "Compiling data for report (Location)...",
                                                           "Printing library investment report (Category)...",
                                                           "Printing library investment report (Location)..."}));
    // Books, books, then the three CATTEMP rows and the three LOCTEMP rows.
    ASSERT_EQ(progress.walks.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(progress.walks[i].rows, 3) << i;
        EXPECT_EQ(progress.walks[i].steps, 3) << i;
    }
}

TEST_F(LibraryInvestment, NoBooksPrintTheTwoSetsOfClosingLinesOnly) {
    const std::string closing = category_line("", "0", "0.00") + totals("0", "0.00");
    EXPECT_EQ(run(LIBRARY_INVESTMENT), closing + location_line("", "0", "0.00") + totals("0", "0.00") + CLOSING);
}

TEST_F(LibraryInvestment, BooksWithoutEditionsGiveNoLocationPageHeader) {
    lookup(tables.CATLKP, "Fantasy", 1);
    book(1, "HOBBIT, THE", "", 1);
    book(2, "SILMARILLION, THE", "", 1);
    EXPECT_EQ(run(LIBRARY_INVESTMENT), page_header(1, CATEGORY_PAGE) + CATEGORY_HEADINGS +
                                           category_line("Fantasy", "0", "0.00") + totals("0", "0.00") +
                                           location_line("", "0", "0.00") + totals("0", "0.00") + CLOSING);
}

// Summed in single precision, ten copies at 12345.67 came to 123456.71.
TEST_F(LibraryInvestment, MoneyIsSummedInWholeCents) {
    lookup(tables.CATLKP, "Rare", 1);
    lookup(tables.LOCLKP, "Safe", 1);
    for (int code = 1; code <= 10; ++code) {
        book(code, ("FIRST FOLIO " + std::to_string(code)).c_str(), "", 1);
        edition(code, {.edition = 1, .price = "12345.67", .location = 1});
    }
    const std::string text = run(LIBRARY_INVESTMENT);
    EXPECT_NE(text.find(category_line("Rare", "10", "123456.70")), std::string::npos) << text;
    EXPECT_NE(text.find(location_line("Safe", "10", "123456.70")), std::string::npos) << text;
    EXPECT_NE(text.find(totals("10", "123456.70")), std::string::npos) << text;
}

// 53 categories of one book each: the four column headings and 51 group
// lines fill page 1; the 52nd group line goes to page 2 below a new header
// and headings; the 53rd closes the section there without a page check. The
// location section starts again at page 1.
TEST_F(LibraryInvestment, AGroupLineThatWouldBeTheFiftySixthGoesToTheNextPage) {
    lookup(tables.LOCLKP, "Attic", 1);
    std::string page1 = page_header(1, CATEGORY_PAGE) + CATEGORY_HEADINGS;
    std::string page2 = page_header(2, CATEGORY_PAGE) + CATEGORY_HEADINGS;
    for (int code = 1; code <= 53; ++code) {
        char name[8];
        std::snprintf(name, sizeof name, "C%02d", code);
        lookup(tables.CATLKP, name, code);
        book(code, name, "", code);
        edition(code, {.edition = 1, .price = "1", .location = 1});
        (code <= 51 ? page1 : page2) += category_line(name, "1", "1.00");
    }
    const std::string expected = page1 + page2 + totals("53", "53.00") + page_header(1, LOCATION_PAGE) +
                                 LOCATION_HEADINGS + location_line("Attic", "53", "53.00") + totals("53", "53.00") +
                                 CLOSING;
    EXPECT_EQ(run(LIBRARY_INVESTMENT), expected);
}

}  // namespace
}  // namespace report_test
