// Editing inside the entry fields of TKR, in the pseudo-terminal: insert mode
// with its cursor, Ctrl-U on a lookup field, word moves, a price typed anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using namespace book_test;
using harness::Key;
using Shape = harness::Terminal::CursorShape;
using tk_test::Library;
using Rows = std::vector<std::vector<std::string>>;

::testing::AssertionResult cursor_is(harness::Terminal& t, Shape shape) {
    return t.wait_until([&] { return t.cursor_shape() == shape; }, "the cursor's shape");
}

// Leaves the book screen, showing a book or not, and TKR.
void leave(harness::Terminal& t) {
    t.press(Key::F9);
    ASSERT_TRUE(field_shows(t, TITLE, ""));
    close_screen(t, BOOK_TITLE);
    tk_test::exit_to_dos(t);
}

// Insert pressed on the book screen still holds on the author screen and back:
// both corrections go in the middle of their text, and both are saved.
TEST(FieldEditing, InsertModeCorrectsATitleInTheMiddleAndHoldsFromScreenToScreen) {
    Library lib;
    lib.add_book(1, "DUNE MESIAH", 0);
    lib.add_author(1, "Herbert", "Frnk");
    lib.change_settings([](auto& s) { s.counters[0] = 1; });
    auto t = lib.start();
    open_books(*t);
    find_book(*t, "dune", "DUNE MESIAH");
    EXPECT_TRUE(cursor_is(*t, Shape::block));
    t->press(Key::Insert);
    ASSERT_TRUE(cursor_is(*t, Shape::bar));
    t->press(Key::CtrlRight);  // to MESIAH
    t->press(Key::Right, 3);
    t->type("s");
    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE MESsIAH"));
    EXPECT_EQ(t->cursor_col(), TITLE.col + 9);

    t->press(Key::F3);  // the title rule, then the author screen
    ASSERT_TRUE(t->wait_for(AUTHOR_TITLE, 6));
    ASSERT_TRUE(field_shows(*t, FIRST_NAME, "Frnk"));
    EXPECT_EQ(t->cursor_shape(), Shape::bar);
    t->press(Key::Right, 2);
    t->type("a");
    ASSERT_TRUE(field_shows(*t, FIRST_NAME, "Frank"));
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, LAST_NAME, ""));
    close_screen(*t, AUTHOR_TITLE);

    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE MESSIAH"));
    t->press(Key::End);
    t->type(" 2");  // still inserting: appended after the title
    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE MESSIAH 2"));
    t->press(Key::Insert);
    ASSERT_TRUE(cursor_is(*t, Shape::block));
    t->press(Key::CtrlLeft);
    t->type("3");
    ASSERT_TRUE(field_shows(*t, TITLE, "DUNE MESSIAH 3"));
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    // Left in insert mode, TKR gives the terminal its own cursor back.
    t->press(Key::Insert);
    ASSERT_TRUE(cursor_is(*t, Shape::bar));
    leave(*t);
    // The emulator brings the shape back with the shell's screen by itself,
    // a real terminal does not: the last style sent is the terminal's own.
    const std::string& output = t->raw_output();
    const size_t own = output.rfind("\033[0 q");
    ASSERT_NE(own, std::string::npos);
    EXPECT_GT(own, output.rfind("\033[6 q"));
    EXPECT_EQ(lib.rows("BOOKHDR"), (Rows{{"1", "DUNE MESSIAH 3", "", "0", ""}}));
    EXPECT_EQ(lib.rows("BOOKAUTH"), (Rows{{"1", "Herbert", "Frank"}}));
}

// Ctrl-U empties the Category field; what is typed then is looked up on
// leaving it like any description: found, it gives its code; missing, it is
// offered for addition.
TEST(FieldEditing, CtrlUThenTypingReplacesALookupFieldAndItIsStillChecked) {
    Library lib;
    lib.add_lookup("CATLKP", "Science Fiction", 1);
    lib.add_lookup("CATLKP", "Fantasy", 2);
    lib.add_book(1, "DUNE", 1);
    lib.change_settings([](auto& s) {
        s.counters[0] = 1;
        s.counters[1] = 2;
    });
    auto t = lib.start();
    open_books(*t);
    find_book(*t, "dune", "DUNE");
    ASSERT_TRUE(field_shows(*t, CATEGORY, "Science Fiction"));
    t->press(Key::Tab, 2);
    t->ctrl('u');
    ASSERT_TRUE(field_shows(*t, CATEGORY, ""));
    t->type("fantasy");
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    EXPECT_EQ(lib.rows("BOOKHDR"), (Rows{{"1", "DUNE", "", "2", ""}}));

    find_book(*t, "dune", "DUNE");
    ASSERT_TRUE(field_shows(*t, CATEGORY, "Fantasy"));
    t->press(Key::Tab, 2);
    t->press(Key::End);
    t->ctrl('u');
    t->type("space opera");
    t->press(Key::F10);
    answer(*t, "could not be found.", "n");
    EXPECT_TRUE(field_shows(*t, CATEGORY, "Space Opera"));
    EXPECT_EQ(t->cursor_row(), CATEGORY.row);
    t->press(Key::F10);
    answer(*t, "could not be found.", "y");
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKHDR"), (Rows{{"1", "DUNE", "", "3", ""}}));
    EXPECT_EQ(lib.lookups("CATLKP"), (std::vector<std::pair<std::string, int32_t>>{
                                         {"Fantasy", 2}, {"Science Fiction", 1}, {"Space Opera", 3}}));
}

// A price typed over a loaded one replaces it: 15 over 12.50 is 15.00.
TEST(FieldEditing, APriceTypedOverALoadedOneReplacesIt) {
    Library lib;
    lib.add_book(7, "DUNE", 0);
    lib.add_edition(7, 1, 0, 0, 0, "    12.50", 2);
    lib.change_settings([](auto& s) { s.counters[0] = 7; });
    auto t = lib.start();
    open_books(*t);
    find_book(*t, "dune", "DUNE");
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    ASSERT_TRUE(field_shows(*t, PRICE, "    12.50"));
    t->press(Key::Tab, 4);
    ASSERT_TRUE(t->wait_for("Enter the actual shelf price of the book", 23));
    t->type("15");
    t->press(Key::Tab);
    ASSERT_TRUE(field_shows(*t, PRICE, "    15.00"));
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    close_screen(*t, EDITION_TITLE);
    leave(*t);
    EXPECT_EQ(lib.rows("BOOKDET"), (Rows{{"7", "1", "", "0", "0", "    15.00", "0", "2"}}));
}

// A terminal made too small hides the cursor; enlarged again, the cursor of
// the current field shows again.
TEST(FieldEditing, TheCursorComesBackAfterTheTerminalWasTooSmall) {
    Library lib;
    auto t = lib.start();
    open_books(*t);
    ASSERT_TRUE(t->wait_until([&] { return t->cursor_visible(); }, "the cursor"));
    t->resize(20, 60);
    ASSERT_TRUE(t->wait_for("needs a terminal of at least 80 x 25", 0));
    EXPECT_FALSE(t->cursor_visible());
    t->resize(25, 80);
    ASSERT_TRUE(t->wait_for(BOOK_TITLE, 2));
    EXPECT_TRUE(t->wait_until([&] { return t->cursor_visible(); }, "the cursor"));
    EXPECT_EQ(t->cursor_row(), TITLE.row);
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
}

}  // namespace
