// Books by Author, byte for byte on small catalogues.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/reports/books_by_author.h"
#include "report_fixture.h"

namespace report_test {
namespace {

using catalogue::BOOKS_BY_AUTHOR;
using BooksByAuthor = ReportTest;

const std::string& HEADING = tk_test::BY_AUTHOR_PAGE;

std::string heading(const std::string& name) { return "\n\r" + name + "\n\r\n\r"; }
std::string listed(const std::string& title, const std::string& isbn) {
    return "     " + title + "\n\r       ISBN: " + isbn + "\n\r";
}

// A book with two authors is listed under both; one author's two different
// books of the same title are both listed; the same last name with another
// first name is another author; an author without a first name is headed by
// the last name, a comma and a blank; a book without authors is absent.
TEST_F(BooksByAuthor, ListsEachAuthorsBooksUnderTheName) {
    book(1, "GOOD OMENS", "0-575");
    author(1, "Pratchett", "Terry");
    author(1, "Gaiman", "Neil");
    book(2, "MORT", "0-552-1");
    author(2, "Pratchett", "Terry");
    book(3, "MORT", "0-552-2");
    author(3, "Pratchett", "Terry");
    book(4, "NOTES", "9");
    author(4, "Pratchett", "");
    book(5, "POEMS", "5");
    author(5, "Smith", "John");
    book(6, "ESSAYS", "6");
    author(6, "Smith", "Adam");
    book(7, "ANONYMOUS WORK", "7");
    EXPECT_EQ(run(BOOKS_BY_AUTHOR), page_header(1, HEADING) + heading("Gaiman, Neil") + listed("GOOD OMENS", "0-575") +
                                        heading("Pratchett, ") + listed("NOTES", "9") + heading("Pratchett, Terry") +
                                        listed("GOOD OMENS", "0-575") + listed("MORT", "0-552-1") +
                                        listed("MORT", "0-552-2") + heading("Smith, Adam") + listed("ESSAYS", "6") +
                                        heading("Smith, John") + listed("POEMS", "5") + CLOSING);
    EXPECT_EQ(progress.messages,
              (std::vector<std::string>{"Compiling data for report...", "Printing list of books by author..."}));
    ASSERT_EQ(progress.walks.size(), 2u);
    EXPECT_EQ(progress.walks[0].rows, 7);  // BOOKAUTH
    EXPECT_EQ(progress.walks[1].rows, 7);  // AUTHTEMP
}

// The walk starts with empty previous names, so a first author whose names
// are both empty gets no heading; an author row whose book is missing from
// BOOKHDR lists a blank title and ISBN.
TEST_F(BooksByAuthor, AnUnnamedFirstAuthorPrintsNoHeading) {
    book(1, "FOLK TALES", "1");
    author(1, "", "");
    author(2, "Lost", "Leo");
    EXPECT_EQ(run(BOOKS_BY_AUTHOR),
              page_header(1, HEADING) + listed("FOLK TALES", "1") + heading("Lost, Leo") + listed("", "") + CLOSING);
}

TEST_F(BooksByAuthor, NoAuthorsPrintOnlyTheClosingLine) {
    book(1, "ANONYMOUS WORK", "7");
    EXPECT_EQ(run(BOOKS_BY_AUTHOR), CLOSING);
}

}  // namespace
}  // namespace report_test
