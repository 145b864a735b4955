// TKR under NO_COLOR: no colour anywhere, and what colours told apart (the
// highlight, the entry fields) told apart by reverse video, underline and bold.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using harness::Key;
using tk_test::Library;

std::tuple<bool, bool, bool> form(harness::Terminal& t, int row, int col) {
    const harness::Cell c = t.cell(row, col);
    return {c.reverse, c.underline, c.bold};
}

::testing::AssertionResult colourless(harness::Terminal& t) {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            if (t.cell(row, col).attribute() != 0x07)
                return ::testing::AssertionFailure() << "colour at " << row << ", " << col << "\n" << t.screen_text();
    return ::testing::AssertionSuccess();
}

TEST(NoColour, DrawsWithoutColourAndKeepsTheHighlightAndTheFieldsApart) {
    Library lib;
    auto t = lib.start({{"NO_COLOR", "1"}});
    EXPECT_TRUE(colourless(*t));
    // The main menu: its first item highlighted, the second not.
    EXPECT_NE(form(*t, 8, 27), form(*t, 9, 27));

    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_for("Exit TKR"));
    EXPECT_TRUE(colourless(*t));
    EXPECT_NE(form(*t, 12, 32), form(*t, 13, 32));  // "1. Exit to DOS", "2. Return to Menu"
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Exit TKR"));

    t->type("1");
    ASSERT_TRUE(t->wait_for(book_test::BOOK_TITLE));
    EXPECT_TRUE(colourless(*t));
    EXPECT_NE(form(*t, book_test::TITLE.row, book_test::TITLE.col), form(*t, book_test::TITLE.row, 4));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_for("Main Menu"));
    tk_test::exit_to_dos(*t);
}

// An empty NO_COLOR is no wish.
TEST(NoColour, AnEmptyValueKeepsTheColours) {
    Library lib;
    auto t = lib.start({{"NO_COLOR", ""}});
    EXPECT_EQ(t->cell(9, 27).attribute(), 0x1F);
    tk_test::exit_to_dos(*t);
}

}  // namespace
