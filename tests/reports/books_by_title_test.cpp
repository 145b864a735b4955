// Books by Title, byte for byte on small catalogues.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/reports/books_by_title.h"
#include "report_fixture.h"

namespace report_test {
namespace {

using catalogue::BOOKS_BY_TITLE;
using BooksByTitle = ReportTest;

const std::string& HEADING = tk_test::TITLE_PAGE;

// Every number up to 20 takes its suffix from the small cases, so 0 and the negatives, -21
// included, give "th". Above 20 only the last digit counts: 11 is "th", but 111 ends in 1 and
// gives "st", as does 2147483641 near the top of int32_t.
TEST(OrdinalSuffix, TakesNumbersUpToTwentyWholeAndTheLastDigitAbove) {
    struct Case {
        int32_t number;
        const char* suffix;
    } cases[] = {{1, "st"},   {2, "nd"},  {3, "rd"},  {4, "th"},   {11, "th"},        {12, "th"},  {13, "th"},
                 {20, "th"},  {21, "st"}, {22, "nd"}, {23, "rd"},  {24, "th"},        {101, "st"}, {111, "st"},
                 {112, "nd"}, {0, "th"},  {-1, "th"}, {-21, "th"}, {2147483641, "st"}};
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two const char pointers would compare
    // addresses. The streamed number tells which row failed.
    for (const Case& c : cases) EXPECT_STREQ(catalogue::ordinal_suffix(c.number), c.suffix) << c.number;
}

TEST_F(BooksByTitle, NoBooksPrintTheHeaderAlone) {
    // An empty catalogue still gets page 1's header before the closing line, and the walk over the
    // books is announced and counted with no rows and no steps.
    EXPECT_EQ(run(BOOKS_BY_TITLE), page_header(1, HEADING) + CLOSING);
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Printing list of books by title..."});
    ASSERT_EQ(progress.walks.size(), 1u);
    EXPECT_EQ(progress.walks[0].rows, 0);
    EXPECT_EQ(progress.walks[0].steps, 0);
}

// Books in title order; authors first name first, in the order of their last
// names; editions in ascending order with their suffixes; a code missing from
// its lookup table; a comment, a blank one and none.
TEST_F(BooksByTitle, EachBookPrintsItsAuthorsEditionsAndComment) {
    // Only publishers 1 and 2 and cover 1 get names, so publisher 7 on the 13th edition of book 1
    // and cover 9 on the 111th edition of book 3 must both print "Lookup not on file".
    lookup(tables.PUBLKP, "Allen & Unwin", 1);
    lookup(tables.PUBLKP, "Gollancz", 2);
    lookup(tables.COVLKP, "Hardback", 1);
    // Codes 1, 2 and 3 go in as HOBBIT, EMMA, GOOD OMENS, which is not title order, so a report
    // that simply followed the codes would fail.
    book(1, "HOBBIT, THE", "0-261-10221-4", 0, "Map of Wilderland inside the cover");
    author(1, "Tolkien", "J. R. R.");
    edition(1, {.edition = 1, .copyright = "1937", .publisher = 1, .cover = 1});
    edition(1, {.edition = 2, .copyright = "1951", .publisher = 1, .cover = 1});
    edition(1, {.edition = 13, .copyright = "1990", .publisher = 7, .cover = 1});
    // Three blanks as the comment must print no COMMENT part, just like book 3, which gives none.
    // The empty ISBN still keeps its labelled line.
    book(2, "EMMA", "", 0, "   ");
    book(3, "GOOD OMENS", "0-575-04800-X");
    author(3, "Pratchett", "Terry");
    author(3, "Gaiman", "Neil");
    // Edition 111 goes in before 21. The expected order, 21 then 111, is numeric; sorted as text,
    // "111" would come first.
    edition(3, {.edition = 111, .copyright = "2006", .publisher = 2, .cover = 9});
    edition(3, {.edition = 21, .copyright = "1990", .publisher = 2, .cover = 1});

    // A label stands only before the first author or edition, and later ones are indented to the
    // same column. EMMA, with neither, goes from its ISBN straight to the rule, without empty
    // AUTHOR(S) or EDITION parts.
    const std::string expected = page_header(1, HEADING) +
                                 "TITLE: EMMA\n\r"
                                 "\n\r"
                                 "            ISBN: \n\r"
                                 "\n\r" +
                                 RULE +
                                 "TITLE: GOOD OMENS\n\r"
                                 "\n\r"
                                 "            ISBN: 0-575-04800-X\n\r"
                                 "\n\r"
                                 "       AUTHOR(S): Neil Gaiman\n\r"
                                 "                  Terry Pratchett\n\r"
                                 "\n\r"
                                 "         EDITION: 21st Edition, Copyright 1990, Hardback\n\r"
                                 "                  Published By Gollancz\n\r"
                                 "\n\r"
                                 "                  111st Edition, Copyright 2006, Lookup not on file\n\r"
                                 "                  Published By Gollancz\n\r"
                                 "\n\r" +
                                 RULE +
                                 "TITLE: HOBBIT, THE\n\r"
                                 "\n\r"
                                 "            ISBN: 0-261-10221-4\n\r"
                                 "\n\r"
                                 "       AUTHOR(S): J. R. R. Tolkien\n\r"
                                 "\n\r"
                                 "         EDITION: 1st Edition, Copyright 1937, Hardback\n\r"
                                 "                  Published By Allen & Unwin\n\r"
                                 "\n\r"
                                 "                  2nd Edition, Copyright 1951, Hardback\n\r"
                                 "                  Published By Allen & Unwin\n\r"
                                 "\n\r"
                                 "                  13th Edition, Copyright 1990, Hardback\n\r"
                                 "                  Published By Lookup not on file\n\r"
                                 "\n\r"
                                 "  COMMENT: Map of Wilderland inside the cover\n\r"
                                 "\n\r" +
                                 RULE + CLOSING;
    EXPECT_EQ(run(BOOKS_BY_TITLE), expected);
    ASSERT_EQ(progress.walks.size(), 1u);
    // The walk counts books only: the three authors and five editions add neither rows nor steps.
    EXPECT_EQ(progress.walks[0].rows, 3);
    EXPECT_EQ(progress.walks[0].steps, 3);
}

// Ten books of 5 lines fill 50 lines; a book of 5 more lines brings the page
// to exactly 55 and stays; the next book moves to page 2 under a new header.
TEST_F(BooksByTitle, ABlockThatFillsThePageToFiftyFiveStaysAndTheNextMovesOn) {
    char title[8];
    for (int code = 1; code <= 12; ++code) {
        // The zero padding makes title order equal code order; unpadded, B10 would sort before B2
        // and the expected text would no longer match.
        std::snprintf(title, sizeof title, "B%02d", code);
        book(code, title);
    }
    // The expected text of a book without authors, editions or comment: title, blank, ISBN, blank
    // and rule, the 5 lines on which the page count rests.
    auto block = [](int code) {
        char line[32];
        std::snprintf(line, sizeof line, "TITLE: B%02d\n\r", code);
        return std::string(line) + "\n\r            ISBN: \n\r\n\r" + RULE;
    };
    std::string expected = page_header(1, HEADING);
    for (int code = 1; code <= 11; ++code) expected += block(code);
    expected += page_header(2, HEADING) + block(12) + CLOSING;
    EXPECT_EQ(run(BOOKS_BY_TITLE), expected);
}

// A book of 17 editions needs 3 + 51 + 2 = 56 lines, more than a page: it
// starts on a fresh page (the first book's page keeps its 5 lines), fills
// that page with 55 lines and ends on the next, after a new header.
TEST_F(BooksByTitle, ABlockLongerThanAPageGoesOnOverPagesAndLosesNoLine) {
    book(1, "A SHORT ONE");
    book(2, "B LONG ONE");
    // Each edition takes three lines: the edition, its publisher and a blank. No lookup table is
    // filled here, so covers and publishers all print as not on file.
    for (int e = 1; e <= 17; ++e) edition(2, {.edition = e, .copyright = "2000"});
    const std::string text = run(BOOKS_BY_TITLE);

    std::vector<std::string> pages;
    // Cuts the text before each form feed, which stays at the head of its piece. When no further
    // one is found, the last piece takes the rest and the loop ends.
    for (std::size_t at = text.find('\f'); at != std::string::npos;) {
        const std::size_t next = text.find('\f', at + 1);
        pages.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    // An ASSERT, because the checks below index up to pages[3].
    ASSERT_EQ(pages.size(), 4u);  // three pages and the closing line
    // Counts the line ends after the page's header, which must open the piece. The search moves on
    // by 2, the length of the "\n\r" pair. An ASSERT would not compile inside this lambda, since
    // it returns without a value.
    auto body_lines = [](const std::string& page, int number) {
        const std::string header = page_header(number, HEADING);
        EXPECT_EQ(page.rfind(header, 0), 0u) << "page " << number;
        std::size_t lines = 0;
        for (std::size_t at = page.find("\n\r", header.size()); at != std::string::npos; at = page.find("\n\r", at + 2))
            ++lines;
        return lines;
    };
    // The short book's 5 lines and the long one's 56 would make 61, so the long book leaves page 1
    // although it cannot fit on page 2 either.
    EXPECT_EQ(body_lines(pages[0], 1), 5u);
    EXPECT_EQ(body_lines(pages[1], 2), 55u);
    EXPECT_EQ(body_lines(pages[2], 3), 1u);
    EXPECT_EQ(pages[1].rfind(page_header(2, HEADING) + "TITLE: B LONG ONE\n\r", 0), 0u);
    // The four lines up to the blank after the ISBN and the 51 edition lines fill page 2, so only
    // the closing rule is left for page 3.
    EXPECT_EQ(pages[2], page_header(3, HEADING) + RULE);
    EXPECT_NE(pages[1].find("                  17th Edition, Copyright 2000, Lookup not on file\n\r"),
              std::string::npos);
    // The closing line begins with a form feed of its own, which makes it a separate piece.
    EXPECT_EQ(pages[3], CLOSING);
}

}  // namespace
}  // namespace report_test
