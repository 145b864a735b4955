// Books by Category, byte for byte on small catalogues.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/reports/books_by_category.h"
#include "report_fixture.h"
#include "support/formatted.h"

namespace report_test {
namespace {

using catalogue::BOOKS_BY_CATEGORY;
using BooksByCategory = ReportTest;

const std::string& HEADING = tk_test::BY_CATEGORY_PAGE;

std::string heading(const std::string& category) { return "\n\r" + category + "\n\r\n\r"; }
std::string listed(const std::string& title, const std::string& isbn) {
    return "     " + title + "\n\r            ISBN: " + isbn + "\n\r";
}

// Categories in description order, titles within each; two different books
// of one title in one category are both listed; a code that CATLKP lacks is
// listed under "Lookup not on file"; an unused category is not listed.
TEST_F(BooksByCategory, ListsEachCategorysBooksUnderItsHeading) {
    lookup(tables.CATLKP, "Fantasy", 1);
    lookup(tables.CATLKP, "Science", 2);
    lookup(tables.CATLKP, "Poetry", 3);
    book(1, "HOBBIT, THE", "0-261-1", 1);
    book(2, "DUNE", "0-441", 2);
    book(3, "EMMA", "0-14", 9);
    book(4, "HOBBIT, THE", "0-395-2", 1);
    book(5, "LORD OF THE RINGS, THE", "", 1);
    EXPECT_EQ(run(BOOKS_BY_CATEGORY), page_header(1, HEADING) + heading("Fantasy") + listed("HOBBIT, THE", "0-261-1") +
                                          listed("HOBBIT, THE", "0-395-2") + listed("LORD OF THE RINGS, THE", "") +
                                          heading("Lookup not on file") + listed("EMMA", "0-14") + heading("Science") +
                                          listed("DUNE", "0-441") + CLOSING);
    EXPECT_EQ(progress.messages,
              (std::vector<std::string>{"Compiling data for report...", "Printing list of books by category.."}));
}

// The walk starts with an empty previous description, so a first category
// whose description is empty gets no heading.
TEST_F(BooksByCategory, AnEmptyFirstDescriptionPrintsNoHeading) {
    lookup(tables.CATLKP, "", 1);
    lookup(tables.CATLKP, "Fantasy", 2);
    book(1, "UNSORTED", "1", 1);
    book(2, "HOBBIT, THE", "2", 2);
    EXPECT_EQ(run(BOOKS_BY_CATEGORY), page_header(1, HEADING) + listed("UNSORTED", "1") + heading("Fantasy") +
                                          listed("HOBBIT, THE", "2") + CLOSING);
}

TEST_F(BooksByCategory, NoBooksPrintOnlyTheClosingLine) { EXPECT_EQ(run(BOOKS_BY_CATEGORY), CLOSING); }

// A block is 5 lines when it opens a category, so that its heading never
// stands alone at a page's foot: 13 books of the first category take 29
// lines, five one-book categories bring the page to 54, and the sixth
// category goes to page 2 with its book.
TEST_F(BooksByCategory, ACategoryHeadingMovesToTheNextPageWithItsFirstBook) {
    lookup(tables.CATLKP, "A", 1);
    std::string expected = page_header(1, HEADING) + heading("A");
    for (int code = 1; code <= 13; ++code) {
        const std::string title = tk_test::formatted("A%d", code + 10);
        book(code, title.c_str(), "", 1);
        expected += listed(title, "");
    }
    for (int code = 2; code <= 7; ++code) {
        const std::string name(1, static_cast<char>('A' + code - 1));
        lookup(tables.CATLKP, name.c_str(), code);
        book(100 + code, "T", "", code);
        if (code == 7) expected += page_header(2, HEADING);
        expected += heading(name) + listed("T", "");
    }
    EXPECT_EQ(run(BOOKS_BY_CATEGORY), expected + CLOSING);
}

}  // namespace
}  // namespace report_test
