// The screen-free writer of books with their editions and authors, and the
// price rule, on tables made by the installation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "book_tables_fixture.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/price.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace {

namespace ct = tables::catalogue_tables;
using catalogue::Author;
using catalogue::BookHeader;
using catalogue::Edition;

TEST(PriceRule, ReadsThePriceAsTheUserMeantIt) {
    struct Case {
        const char* typed;
        bool price;
        const char* kept;
    } cases[] = {
        {"12    .50", true, "    12.50"},  // 1, 2, point, 5, 0 in the picture
        {"12    .5 ", true, "    12.50"},
        {"12.5", true, "    12.50"},
        {"123456.78", true, "123456.78"},  // eight digits fill the picture
        {"      .  ", true, ""},           // untouched
        {"", true, ""},
        {"   7  .  ", true, "     7.00"},
        {"      .5 ", true, "     0.50"},
        {"1 2   .  ", true, "    12.00"},
        {"    12.50", true, "    12.50"},  // already in form
        {"1234567", false, "1234567"},
        {"1.234", false, "1.234"},
        {"$12.50", false, "$12.50"},
        {"1.2.3", false, "1.2.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char text[16];
        std::strcpy(text, c.typed);
        EXPECT_EQ(catalogue::normalise_price(text), c.price);
        EXPECT_STREQ(text, c.kept);
    }
}

class BookWriter : public tk_test::BookTablesTest {
protected:
    int32_t book_counter() {
        EXPECT_EQ(tables::goto_record(setup_.table, 1), tables::OK);
        EXPECT_EQ(tables::get_record(setup_.table, setup_.record), tables::OK);
        int32_t value = -1;
        EXPECT_EQ(tables::get_long(setup_.record, ct::SETUP_BOOK_CODE, &value), tables::OK);
        return value;
    }
    void set_book_counter(int32_t value) {
        EXPECT_EQ(tables::goto_record(setup_.table, 1), tables::OK);
        EXPECT_EQ(tables::get_record(setup_.table, setup_.record), tables::OK);
        EXPECT_EQ(tables::put_long(setup_.record, ct::SETUP_BOOK_CODE, value), tables::OK);
        ASSERT_EQ(tables::update_record(setup_.table, setup_.record), tables::OK);
    }
    long count(tables::TableHandle table) {
        long n = -1;
        EXPECT_EQ(tables::record_count(table, &n), tables::OK);
        return n;
    }
    // A book with two editions and three authors; its code.
    int32_t full_book(const char* title) {
        BookHeader b;
        std::strcpy(b.title, title);
        int32_t code = 0;
        EXPECT_EQ(catalogue::add_book(t, b, &code), tables::OK);
        for (int e : {1, 2}) {
            Edition ed;
            ed.edition = e;
            EXPECT_EQ(catalogue::add_edition(t, code, ed), tables::OK);
        }
        for (const char* last : {"Adams", "Brown", "Clark"}) {
            Author a;
            std::strcpy(a.last, last);
            EXPECT_EQ(catalogue::add_author(t, code, a), tables::OK);
        }
        return code;
    }
};

TEST_F(BookWriter, ANewBookTakesTheNextCodeAndTheViewStandsOnIt) {
    set_book_counter(9);
    BookHeader b;
    std::strcpy(b.title, "the hobbit");
    std::strcpy(b.isbn, "0-261  ");
    catalogue::prepare_book(&b);
    EXPECT_STREQ(b.title, "HOBBIT, THE");
    EXPECT_STREQ(b.isbn, "0-261");
    int32_t code = 0;
    ASSERT_EQ(catalogue::add_book(t, b, &code), tables::OK);
    EXPECT_EQ(code, 10);
    EXPECT_EQ(book_counter(), 10);
    int32_t stored = 0;
    BookHeader read;
    ASSERT_EQ(tables::get_record(t.bookhdr, t.bookhdr_record), tables::OK);
    ASSERT_EQ(catalogue::get_book(t.bookhdr_record, &stored, &read), tables::OK);
    EXPECT_EQ(stored, 10);
    EXPECT_STREQ(read.title, "HOBBIT, THE");
}

// A code already in use (a counter behind the table) is refused, and the
// raised counter stays raised, so that the next book gets a fresh code.
TEST_F(BookWriter, ARefusedBookKeepsTheRaisedCounter) {
    set_book_counter(4);
    BookHeader b;
    std::strcpy(b.title, "FIVE");
    ASSERT_EQ(tables::put_long(t.bookhdr_record, ct::BOOKHDR_BOOK_CODE, 5), tables::OK);
    ASSERT_EQ(catalogue::put_book(t.bookhdr_record, 5, b), tables::OK);
    ASSERT_EQ(tables::insert_record(t.bookhdr_by_code, t.bookhdr_record), tables::OK);
    int32_t code = 0;
    EXPECT_EQ(catalogue::add_book(t, b, &code), tables::ERR_KEY_VIOLATION);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(book_counter(), 5);
    EXPECT_EQ(catalogue::add_book(t, b, &code), tables::OK);
    EXPECT_EQ(code, 6);
}

TEST_F(BookWriter, DeletingABookTakesItsEditionsAndAuthorsAndNoOneElses) {
    const int32_t first = full_book("FIRST");
    const int32_t second = full_book("SECOND");
    ASSERT_EQ(catalogue::delete_book(t, first), tables::OK);
    EXPECT_EQ(count(t.bookhdr), 1);
    EXPECT_EQ(count(t.bookdet), 2);
    EXPECT_EQ(count(t.bookauth), 3);
    ASSERT_EQ(tables::first_record(t.bookdet), tables::OK);
    int32_t book = 0;
    Edition e;
    ASSERT_EQ(tables::get_record(t.bookdet, t.bookdet_record), tables::OK);
    ASSERT_EQ(catalogue::get_edition(t.bookdet_record, &book, &e), tables::OK);
    EXPECT_EQ(book, second);
}

// A delete that cannot finish leaves the whole book: here the header is
// missing, so the editions and authors found before it stay.
TEST_F(BookWriter, ADeleteThatFailsLeavesEveryRow) {
    const int32_t code = full_book("DOOMED");
    ASSERT_EQ(tables::put_long(t.bookhdr_record, ct::BOOKHDR_BOOK_CODE, code), tables::OK);
    ASSERT_EQ(tables::search_key(t.bookhdr_by_code, t.bookhdr_record, 1, tables::SEARCH_FIRST), tables::OK);
    ASSERT_EQ(tables::delete_record(t.bookhdr_by_code), tables::OK);
    EXPECT_EQ(catalogue::delete_book(t, code), tables::ERR_RECORD_NOT_FOUND);
    EXPECT_EQ(count(t.bookdet), 2);
    EXPECT_EQ(count(t.bookauth), 3);
    // The engine is out of the group: the next change is written at once.
    BookHeader b;
    std::strcpy(b.title, "NEXT");
    int32_t next = 0;
    EXPECT_EQ(catalogue::add_book(t, b, &next), tables::OK);
}

TEST_F(BookWriter, RewritingFindsTheBookByItsCodeWhereverTheViewStands) {
    const int32_t a = full_book("ALPHA");
    full_book("BETA");
    ASSERT_EQ(tables::last_record(t.bookhdr), tables::OK);
    BookHeader b;
    std::strcpy(b.title, "OMEGA");
    ASSERT_EQ(catalogue::rewrite_book(t, a, b), tables::OK);
    EXPECT_EQ(catalogue::rewrite_book(t, 99, b), tables::ERR_RECORD_NOT_FOUND);
    ASSERT_EQ(tables::first_record(t.bookhdr), tables::OK);
    int32_t code = 0;
    BookHeader read;
    ASSERT_EQ(tables::get_record(t.bookhdr, t.bookhdr_record), tables::OK);
    ASSERT_EQ(catalogue::get_book(t.bookhdr_record, &code, &read), tables::OK);
    EXPECT_STREQ(read.title, "BETA");
    EXPECT_EQ(count(t.bookdet), 4);
}

TEST_F(BookWriter, ThePreparedRowsFollowTheNameAndPriceRules) {
    Author a;
    std::strcpy(a.last, "mcdonald  ");
    std::strcpy(a.first, "JEAN-PAUL");
    catalogue::prepare_author(&a);
    EXPECT_STREQ(a.last, "Mcdonald");
    EXPECT_STREQ(a.first, "Jean-Paul");
    Edition e;
    std::strcpy(e.price, "12.5");
    std::strcpy(e.copyright, "1965   ");
    catalogue::prepare_edition(&e);
    EXPECT_STREQ(e.price, "    12.50");
    EXPECT_STREQ(e.copyright, "1965");
}

}  // namespace
