// TKR's menus, run in the pseudo-terminal.
#include <gtest/gtest.h>

#include "startup_library.h"

namespace {

using harness::Key;
using tk_test::Library;

constexpr int MESSAGE_ROW_2 = 23;  // row 2 inside the message window

// The main menu's item n lies at inner row n: screen row 7 + n, column 24 + 1 + 2.
int main_item_attribute(harness::Terminal& t, int item) { return t.cell(7 + item, 27).attribute(); }

TEST(Menus, EscLeadsToTheExitMenuAndBackWithTheFirstItemHighlighted) {
    Library lib;
    auto t = lib.start();
    EXPECT_EQ(main_item_attribute(*t, 1), 0x0E);
    EXPECT_TRUE(t->wait_for("Add, change, or delete a book, edition, or author entry", MESSAGE_ROW_2));

    t->press(Key::Down);
    ASSERT_TRUE(t->wait_for("Select from a menu of available reports, and print", MESSAGE_ROW_2));
    EXPECT_EQ(main_item_attribute(*t, 2), 0x0E);
    EXPECT_EQ(main_item_attribute(*t, 1), 0x1F);

    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_for("Exit TKR"));
    ASSERT_TRUE(t->wait_for("Exit Tomekeeper, and enter DOS", MESSAGE_ROW_2));
    EXPECT_EQ(t->cell(12, 32).attribute(), 0x3E);  // "1. Exit to DOS" highlighted

    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Exit TKR"));
    ASSERT_TRUE(t->wait_for("Add, change, or delete a book, edition, or author entry", MESSAGE_ROW_2));
    EXPECT_EQ(main_item_attribute(*t, 1), 0x0E);
    EXPECT_EQ(main_item_attribute(*t, 2), 0x1F);
    EXPECT_TRUE(t->contains("press the number next to the desired option."));

    // "2. Return to Menu" in the exit menu, reached from the main menu's item 4.
    t->type("4");
    ASSERT_TRUE(t->wait_for("Exit TKR"));
    t->type("2");
    ASSERT_TRUE(t->wait_gone("Exit TKR"));
    ASSERT_TRUE(t->wait_for("Main Menu"));
    tk_test::exit_to_dos(*t);
}

// A hot key opens its sub-menu at once; the sub-menu's last item, or Esc,
// returns to the main menu.
TEST(Menus, HotKeysOpenTheSubMenus) {
    struct Case {
        const char* key;
        const char* title;
        const char* first_help;
    } cases[] = {
        {"3", "\u2524 Lookup Files \u251c", "Add, change, or delete lookup categories"},
        {"2", "\u2524 Reports Menu \u251c", "Print a list of Books in order by title, with detail information"},
    };
    Library lib;
    auto t = lib.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        t->type(c.key);
        ASSERT_TRUE(t->wait_for(c.title));
        ASSERT_TRUE(t->wait_for(c.first_help, MESSAGE_ROW_2));
        t->type("5");
        ASSERT_TRUE(t->wait_gone(c.title));
        t->type(c.key);
        ASSERT_TRUE(t->wait_for(c.title));
        t->press(Key::Esc);
        ASSERT_TRUE(t->wait_gone(c.title));
        ASSERT_TRUE(t->wait_for("Main Menu"));
    }
    tk_test::exit_to_dos(*t);
}

}  // namespace
