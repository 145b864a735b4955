#include "screen_fixture.h"

namespace screen_test {
namespace {

using namespace screen;

// A menu of four items in rows 1 to 4; each reaction records the highlighted
// item, each action its item and gives back what the test sets.
class MenuTest : public ScreenTest {
protected:
    int menu = 0;
    std::vector<int> highlighted;
    std::vector<int> chosen;
    int results[5] = {0, 0, 0, 0, 0};

    void SetUp() override {
        ScreenTest::SetUp();
        menu = window(6, 24, 13, 51, 0x1F, true);
        menu_colours(0x1F, 0x0E);
        const char* texts[] = {"1. Enter/Edit Books", "2. Print Reports", "Quit", "4. Exit to DOS"};
        for (int i = 0; i < 4; ++i) {
            menu_item(i + 1, 2, texts[i]);
            item_action([this](int item) {
                chosen.push_back(item);
                return results[item];
            });
            item_reaction([this](int item) {
                highlighted.push_back(item);
                return 0;
            });
        }
    }
};

TEST_F(MenuTest, KeysMoveTheHighlightWithWrapAndJumps) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int last_highlighted;
    };
    const Case cases[] = {
        {"down", {K_DOWN}, 2}, {"up wraps to the last", {K_UP}, 4},   {"down wraps to the first", {K_END, K_DOWN}, 1},
        {"end", {K_END}, 4},   {"home", {K_DOWN, K_DOWN, K_HOME}, 1}, {"other keys do nothing", {'x', K_F1, K_TAB}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        highlighted.clear();
        display.keys.assign(c.keys.begin(), c.keys.end());
        display.keys.push_back(K_ESC);
        EXPECT_EQ(run_menu(menu), K_ESC);
        EXPECT_EQ(highlighted.back(), c.last_highlighted);
        EXPECT_TRUE(chosen.empty());
    }
}

TEST_F(MenuTest, EveryRunStartsOnTheFirstItem) {
    results[2] = -1;
    keys({K_DOWN, K_ENTER});
    EXPECT_EQ(run_menu(menu), -1);
    EXPECT_EQ(chosen, std::vector<int>{2});
    highlighted.clear();
    keys({K_ESC});
    run_menu(menu);
    EXPECT_EQ(highlighted, std::vector<int>{1});
}

TEST_F(MenuTest, TheHighlightBarFollowsTheHighlightedItem) {
    std::vector<std::pair<int, int>> attributes;  // of items 1 and 2 at each key
    display.on_show = [&] { attributes.push_back({cell_at(8, 27).attribute, cell_at(9, 27).attribute}); };
    keys({K_DOWN, K_ESC});
    run_menu(menu);
    EXPECT_EQ(attributes, (std::vector<std::pair<int, int>>{{0x0E, 0x1F}, {0x1F, 0x0E}}));
}

TEST_F(MenuTest, HotKeysSelectAtOnceInEitherCase) {
    results[3] = -5;
    keys({'4', 'q'});
    EXPECT_EQ(run_menu(menu), -5);
    EXPECT_EQ(chosen, (std::vector<int>{4, 3}));
    EXPECT_EQ(highlighted, (std::vector<int>{1, 4}));
}

TEST_F(MenuTest, ActionResultsLeaveStayOrActAsTheNextKey) {
    results[1] = 0;       // stays
    results[2] = K_DOWN;  // moves on to item 3 without a key
    results[3] = '4';     // the hot key of item 4
    results[4] = -2;      // leaves
    keys({K_ENTER, K_DOWN, K_ENTER, K_ENTER});
    EXPECT_EQ(run_menu(menu), -2);
    EXPECT_EQ(chosen, (std::vector<int>{1, 2, 3, 4}));
    // The reaction runs before every key, a handed-on one too.
    EXPECT_EQ(highlighted, (std::vector<int>{1, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(display.keys.empty());
}

TEST_F(MenuTest, EscAndCtrlCLeaveAndTheWindowIsRemoved) {
    int bg = window(0, 0, ROWS - 1, COLS - 1, 0x50);
    activate_window(bg);
    repeat_char(0, 0, 0xB0, ROWS * COLS);
    Snapshot before;
    for (int key : {K_ESC, K_CTRL_C}) {
        keys({key});
        EXPECT_EQ(run_menu(menu), key);
        EXPECT_EQ(before.first_difference(), "");
        EXPECT_EQ(select_window(-1), bg);
    }
}

TEST_F(MenuTest, AnActionThatCoversTheMenuHasItBackOnTopAfterwards) {
    item_action([this](int) {  // item 4's
        int other = window(5, 20, 15, 60, 0x2F, true);
        activate_window(other);
        return 0;
    });
    keys({K_END, K_ENTER, K_ESC});
    std::vector<std::string> first_item;
    display.on_show = [&] { first_item.push_back(row_text(8, 27, 6)); };
    run_menu(menu);
    EXPECT_EQ(first_item, (std::vector<std::string>{"1. Ent", "1. Ent", "1. Ent"}));
}

}  // namespace
}  // namespace screen_test
