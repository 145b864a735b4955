// TKR's menus, run in the pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "startup_library.h"
#include "support/distinct_colours.h"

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

// Each colour setting of the settings row colours its own parts, told apart by
// giving all eight different values.
TEST(Menus, EachColourSettingColoursItsOwnParts) {
    using namespace tk_test;  // the distinct colours by their settings' names
    Library lib;
    lib.change_settings([](auto& s) {
        std::copy(std::begin(tk_test::DISTINCT_COLOURS), std::end(tk_test::DISTINCT_COLOURS), s.colours);
    });
    auto t = lib.start();
    ASSERT_TRUE(t->wait_for("Add, change, or delete a book, edition, or author entry", MESSAGE_ROW_2));
    EXPECT_TRUE(t->attributes_are({{"main menu frame", 6, 24, MNU_FG},
                                   {"main menu title", 6, 33, MNU_FG},
                                   {"main menu inside", 7, 30, MNU_FG},
                                   {"main menu item", 9, 27, MNU_FG},
                                   {"main menu highlight", 8, 27, MNU_FG_H},
                                   {"message frame", 24, 1, PR_WIN_CLR},
                                   {"message title", 20, 35, PR_WIN_CLR},
                                   {"help row 0", 21, 3, PR_WIN_HLP},
                                   {"help row 1", 22, 18, PR_WIN_HLP},
                                   {"item help", 23, 12, PR_WIN_EXP}}));

    t->type("2");
    ASSERT_TRUE(t->wait_for("\u2524 Reports Menu \u251c"));
    EXPECT_TRUE(t->attributes_are({{"reports frame", 14, 57, SMN_FG},
                                   {"reports title", 6, 37, SMN_FG},
                                   {"reports item", 9, 29, SMN_FG},
                                   {"reports highlight", 8, 29, MNU_FG_H}}));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("\u2524 Reports Menu \u251c"));

    t->type("3");
    ASSERT_TRUE(t->wait_for("\u2524 Lookup Files \u251c"));
    EXPECT_TRUE(t->attributes_are({{"lookup files frame", 14, 54, SMN_FG},
                                   {"lookup files item", 9, 29, SMN_FG},
                                   {"lookup files highlight", 8, 29, MNU_FG_H}}));
    t->type("1");
    ASSERT_TRUE(t->wait_for("Enter the appropriate lookup entry", MESSAGE_ROW_2));
    EXPECT_TRUE(t->attributes_are({{"editor frame", 12, 61, EDT_FG},
                                   {"editor title", 8, 36, EDT_FG},
                                   {"editor prompt", 10, 22, EDT_FG},
                                   {"editor inside", 11, 40, EDT_FG},
                                   {"editor field", 10, 32, DTA_FG_H},
                                   {"field help", 23, 25, PR_WIN_EXP},
                                   {"editor help", 21, 20, PR_WIN_HLP}}));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Category:"));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("\u2524 Lookup Files \u251c"));
    tk_test::exit_to_dos(*t);
}

}  // namespace
