// TKR killed while it stores or deletes a book: the next start finds the whole
// change or none of it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;
using Rows = std::vector<std::vector<std::string>>;

size_t rows_of(const Rows& rows, const std::string& book) {
    size_t n = 0;
    for (const auto& row : rows) n += row[0] == book;
    return n;
}

// The delay between the key that starts the change and the kill, spread
// over the time the change takes.
std::chrono::microseconds delay(int round) { return std::chrono::microseconds(round * 700); }

TEST(BookCrash, AKilledDeleteLeavesTheWholeBookOrNoneOfIt) {
    int whole = 0, gone = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Library lib;
        lib.add_book(1, "DUNE", 0);
        lib.add_book(2, "EMMA", 0);
        for (int e : {1, 2}) lib.add_edition(1, e, 0, 0, 0);
        for (const char* last : {"Anderson", "Herbert", "Smith"}) lib.add_author(1, last, "");
        auto t = lib.start();
        open_books(*t);
        find_book(*t, "dune", "DUNE");
        t->press(Key::F6);
        ASSERT_TRUE(t->wait_for("Delete this Book,"));
        t->type("y");
        std::this_thread::sleep_for(delay(round));
        t->signal(SIGKILL);
        ASSERT_TRUE(t->wait_exit());
        t.reset();
        lib.settings();  // a start of the engine rolls back what the kill interrupted

        const size_t headers = rows_of(lib.rows("BOOKHDR"), "1");
        const size_t editions = rows_of(lib.rows("BOOKDET"), "1");
        const size_t authors = rows_of(lib.rows("BOOKAUTH"), "1");
        if (headers == 1) {
            ++whole;
            EXPECT_EQ(editions, 2u);
            EXPECT_EQ(authors, 3u);
        } else {
            ++gone;
            EXPECT_EQ(editions, 0u);
            EXPECT_EQ(authors, 0u);
        }
        EXPECT_EQ(rows_of(lib.rows("BOOKHDR"), "2"), 1u);
    }
    // Both outcomes seen means the kills fell before and after the commit.
    RecordProperty("whole", whole);
    RecordProperty("gone", gone);
}

TEST(BookCrash, AKilledSaveOfANewBookLeavesBookAndCounterTogether) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Library lib;
        lib.change_settings([](auto& s) { s.counters[0] = 5; });
        auto t = lib.start();
        open_books(*t);
        t->type("dune");
        t->press(Key::F10);
        std::this_thread::sleep_for(delay(round));
        t->signal(SIGKILL);
        ASSERT_TRUE(t->wait_exit());
        t.reset();
        const int32_t counter = lib.settings().counters[0];
        const Rows books = lib.rows("BOOKHDR");
        if (counter == 5) {
            EXPECT_EQ(books, Rows{});
        } else {
            EXPECT_EQ(counter, 6);
            EXPECT_EQ(books, (Rows{{"6", "DUNE", "", "0", ""}}));
        }
    }
}

}  // namespace
