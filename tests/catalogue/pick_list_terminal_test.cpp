// The pick list of the lookup fields as a user meets it: F1 in the book and
// edition screens of TKR, in the pseudo-terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;
using Rows = std::vector<std::vector<std::string>>;

// The pick list window of a description width: rows 5-15, columns 74 - width
// to 78; its nine rows are screen rows 6 to 14, their text from column
// 76 - width.
struct PickList {
    int width;
    int row(int i) const { return 6 + i; }
    int text_col() const { return 76 - width; }
};

std::string row_text(harness::Terminal& t, const PickList& list, int i, int length) {
    return t.text_at(list.row(i), list.text_col(), length);
}

// The highlighted row is a bar in MNU_FG_H (0x0E) over the inner width; the
// others are in SMN_FG (0x2F).
::testing::AssertionResult highlighted(harness::Terminal& t, const PickList& list, int i) {
    return t.wait_until(
        [&] {
            for (int r = 0; r < 9; ++r) {
                const int wanted = r == i ? 0x0E : 0x2F;
                if (t.cell(list.row(r), list.text_col()).attribute() != wanted) return false;
                if (t.cell(list.row(r), 77).attribute() != wanted) return false;
            }
            return true;
        },
        "row " + std::to_string(i) + " highlighted");
}

// F1 in each of the four lookup fields: the list shows the table's entries in
// description order, Down moves the bar, Enter or F10 takes the entry into the
// field and the cursor moves on; the entry's code is what is stored.
TEST(PickListOnScreen, F1InEachLookupFieldTakesTheChosenEntry) {
    Library lib;
    lib.add_book(1, "DUNE", 0);
    lib.add_lookup("CATLKP", "Science Fiction", 4);
    lib.add_lookup("CATLKP", "History", 9);
    lib.add_lookup("PUBLKP", "Chilton Books Of Philadelphia, Pennsylva", 2);  // 40 characters
    lib.add_lookup("PUBLKP", "Ace Books", 6);
    lib.add_lookup("COVLKP", "Quarter Leather Slipcased", 3);
    lib.add_lookup("COVLKP", "Hardback", 5);
    lib.add_lookup("LOCLKP", "Study", 8);
    lib.add_lookup("LOCLKP", "Attic", 1);
    auto t = lib.start();
    open_books(*t);
    find_book(*t, "dune", "DUNE");

    t->press(Key::Tab, 2);
    t->press(Key::F1);
    const PickList categories{25};
    ASSERT_TRUE(t->wait_for("History", categories.row(0), categories.text_col()));
    EXPECT_EQ(t->cell(5, 49).cp437, 0xDA);
    EXPECT_EQ(t->cell(15, 78).cp437, 0xD9);
    EXPECT_TRUE(t->wait_for("Science Fiction", categories.row(1), categories.text_col()));
    EXPECT_EQ(row_text(*t, categories, 2, 25), std::string(25, ' '));
    EXPECT_TRUE(highlighted(*t, categories, 0));
    t->press(Key::Down);
    EXPECT_TRUE(highlighted(*t, categories, 1));
    t->press(Key::Down);  // nothing below the last entry
    EXPECT_TRUE(highlighted(*t, categories, 1));
    t->press(Key::Enter);
    ASSERT_TRUE(field_shows(*t, CATEGORY, "Science Fiction"));
    EXPECT_EQ(t->cursor_row(), COMMENT.row);
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));

    t->type("dune");
    t->press(Key::F5);
    ASSERT_TRUE(field_shows(*t, CATEGORY, "Science Fiction"));
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    t->type("1");
    struct Field {
        Place place;
        int tabs;  // to it from where the cursor stands
        PickList list;
        const char* first;
        Key take;
        const char* taken;
    } fields[] = {
        {PUBLISHER, 2, {40}, "Ace Books", Key::F10, "Chilton Books Of Philadelphia, Pennsylva"},
        {COVER, 0, {25}, "Hardback", Key::Enter, "Quarter Leather"},
        {LOCATION, 2, {30}, "Attic", Key::F10, "Study"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.first);
        t->press(Key::Tab, f.tabs);
        t->press(Key::F1);
        ASSERT_TRUE(t->wait_for(f.first, f.list.row(0), f.list.text_col()));
        EXPECT_EQ(t->cell(5, 74 - f.list.width).cp437, 0xDA);
        t->press(Key::Down);
        EXPECT_TRUE(highlighted(*t, f.list, 1));
        t->press(f.take);
        ASSERT_TRUE(field_shows(*t, f.place, f.taken));
        EXPECT_NE(t->cursor_row() * 80 + t->cursor_col(), f.place.row * 80 + f.place.col);
    }
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, EDITION, ""));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone(EDITION_TITLE));
    t->press(Key::F9);
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
    EXPECT_EQ(lib.rows("BOOKHDR")[0][3], "4");
    EXPECT_EQ(lib.rows("BOOKDET"), (Rows{{"1", "1", "", "2", "3", "", "8", "0"}}));
}

// Twelve categories: typing searches by the first letters (a letter that
// matches nothing is dropped), Home goes back to the top, the list scrolls
// past its nine rows both ways, and Esc leaves the field as it was.
TEST(PickListOnScreen, SearchingHomeScrollingAndEsc) {
    Library lib;
    const char* names[] = {"Art",     "Biography", "Children", "Cookery", "Drama", "Fantasy",
                           "History", "Music",     "Poetry",   "Science", "Sport", "Travel"};
    int code = 0;
    for (const char* name : names) lib.add_lookup("CATLKP", name, ++code);
    auto t = lib.start();
    open_books(*t);
    t->press(Key::Tab, 2);
    t->type("old text");
    t->press(Key::F1);
    const PickList list{25};
    ASSERT_TRUE(t->wait_for("Art", list.row(0), list.text_col()));
    EXPECT_TRUE(t->wait_for("Poetry", list.row(8), list.text_col()));

    t->type("s");
    ASSERT_TRUE(t->wait_for("Science", list.row(0), list.text_col()));
    t->type("c");
    EXPECT_TRUE(t->wait_for("Science", list.row(0), list.text_col()));
    t->type("q");  // no entry begins with "Scq": dropped
    t->type("i");
    EXPECT_TRUE(t->wait_for("Science", list.row(0), list.text_col()));
    EXPECT_TRUE(t->wait_for("Sport", list.row(1), list.text_col()));
    EXPECT_TRUE(highlighted(*t, list, 0));
    t->press(Key::Home);
    ASSERT_TRUE(t->wait_for("Art", list.row(0), list.text_col()));

    t->press(Key::Down, 9);  // past the ninth row: the list scrolls by one
    ASSERT_TRUE(t->wait_for("Science", list.row(8), list.text_col()));
    EXPECT_TRUE(t->wait_for("Biography", list.row(0), list.text_col()));
    EXPECT_TRUE(highlighted(*t, list, 8));
    t->press(Key::Down, 3);  // Travel is the last: no further
    ASSERT_TRUE(t->wait_for("Travel", list.row(8), list.text_col()));
    EXPECT_TRUE(t->wait_for("Cookery", list.row(0), list.text_col()));
    t->press(Key::Up, 8);
    t->press(Key::Up, 4);
    ASSERT_TRUE(t->wait_for("Art", list.row(0), list.text_col()));
    EXPECT_TRUE(t->wait_for("Poetry", list.row(8), list.text_col()));
    EXPECT_TRUE(highlighted(*t, list, 0));

    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Biography"));
    EXPECT_TRUE(field_shows(*t, CATEGORY, "old text"));
    EXPECT_EQ(t->cursor_row(), CATEGORY.row);
    EXPECT_EQ(t->cell(5, 78).cp437, 0xB0);  // the shaded background is back

    t->press(Key::F1);
    ASSERT_TRUE(t->wait_for("Art", list.row(0), list.text_col()));
    t->type("mu");
    ASSERT_TRUE(t->wait_for("Music", list.row(0), list.text_col()));
    t->press(Key::F10);
    ASSERT_TRUE(field_shows(*t, CATEGORY, "Music"));
    EXPECT_EQ(t->cursor_row(), COMMENT.row);
    t->press(Key::Esc);
    ASSERT_TRUE(field_shows(*t, CATEGORY, ""));
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
}

TEST(PickListOnScreen, AnEmptyLookupTableSaysSoAndTheFieldKeepsItsText) {
    Library lib;
    auto t = lib.start();
    open_books(*t);
    t->press(Key::Tab, 2);
    t->type("kept");
    t->press(Key::F1);
    answer(*t, "No entries in lookup table!!!");
    EXPECT_TRUE(field_shows(*t, CATEGORY, "kept"));
    EXPECT_EQ(t->cursor_row(), CATEGORY.row);
    t->press(Key::Esc);
    ASSERT_TRUE(field_shows(*t, CATEGORY, ""));
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
}

}  // namespace
