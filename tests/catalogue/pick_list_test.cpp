// The pick list of a Category field (width 25: window rows 5-15, columns
// 49-78; row i inside the frame is screen row 6 + i, its text at column 51).
#include <cstring>
#include <string>
#include <vector>

#include "lookup_fixture.h"
#include "text/blanks.h"

namespace {

using lookup_test::Picture;
using screen::K_DOWN;
using screen::K_ENTER;
using screen::K_ESC;
using screen::K_F1;
using screen::K_UP;

constexpr int LIST_TOP = 6;
constexpr int LIST_LEFT = 50;   // first inner column
constexpr int LIST_RIGHT = 77;  // last inner column

// The nine rows as shown, without trailing blanks.
std::vector<std::string> rows_of(const Picture& p) {
    std::vector<std::string> rows;
    for (int i = 0; i < 9; ++i) {
        std::string s = p.text(LIST_TOP + i, LIST_LEFT + 1, 25);
        rows.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
    }
    return rows;
}

// The row shown as the bar over the whole inner width, or -1.
int highlighted(const Picture& p) {
    int found = -1;
    for (int i = 0; i < 9; ++i) {
        bool bar = true;
        for (int c = LIST_LEFT; c <= LIST_RIGHT; ++c) bar = bar && p.attribute(LIST_TOP + i, c) == 0x0E;
        if (bar) found = found == -1 ? i : -2;
        else EXPECT_EQ(p.attribute(LIST_TOP + i, LIST_LEFT), 0x2F) << "row " << i;
    }
    return found;
}

bool list_shown(const Picture& p) { return p.cells[5][49].ch == 0xDA && p.attribute(5, 49) == 0x2F; }

class PickList : public lookup_test::LookupScreen {
protected:
    void five_entries() {
        add_entries(category(), {{"Art", 1}, {"History", 2}, {"Science", 3}, {"Sport", 4}, {"Zoology", 5}});
    }
};

TEST_F(PickList, FewEntriesShowWithEmptyRowsAndTheChosenOneIsTaken) {
    struct Case {
        int open, take;
    };
    add_entries(category(), {{"Art", 1}, {"History", 2}, {"Science", 3}, {"Sport", 4}});
    for (const Case c : {Case{K_F1, K_ENTER}, Case{screen::K_CTRL_L, screen::K_F10}}) {
        SCOPED_TRACE(c.open);
        text[0] = '\0';
        code = 0;
        display.pictures.clear();
        display.keys.insert(display.keys.end(),
                            {c.open, K_UP, K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_DOWN, c.take, K_ENTER});
        EXPECT_EQ(read_window(), K_ENTER);

        const Picture& opened = display.pictures[1];
        ASSERT_TRUE(list_shown(opened));
        EXPECT_EQ(rows_of(opened),
                  (std::vector<std::string>{"Art", "History", "Science", "Sport", "", "", "", "", ""}));
        EXPECT_EQ(highlighted(opened), 0);
        EXPECT_EQ(highlighted(display.pictures[2]), 0) << "Up on the first row";
        EXPECT_EQ(highlighted(display.pictures[3]), 1);
        EXPECT_EQ(highlighted(display.pictures[7]), 3) << "Down stops on the last entry";

        const Picture& after = display.pictures[8];
        EXPECT_FALSE(list_shown(after));
        EXPECT_EQ(after.cursor_row, NEXT_ROW) << "the cursor moved on";
        EXPECT_STREQ(text, "Sport");
        EXPECT_EQ(code, 4);
    }
}

TEST_F(PickList, TypingSearchesByTheFirstLettersAndDropsWhatMatchesNothing) {
    five_entries();
    display.keys.insert(display.keys.end(), {K_F1, 's', 'c', 'i', 'x', 'e', K_ENTER, K_ENTER});
    EXPECT_EQ(read_window(), K_ENTER);
    const std::vector<std::string> from_science{"Science", "Sport", "Zoology", "", "", "", "", "", ""};
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(rows_of(display.pictures[i]), from_science) << "after key " << i - 1;
        EXPECT_EQ(highlighted(display.pictures[i]), 0);
    }
    // 'e' is found only because the 'x' was dropped from "Scix".
    EXPECT_STREQ(text, "Science");
    EXPECT_EQ(code, 3);
}

TEST_F(PickList, HomeGoesBackToTheFirstEntryAndForgetsTheSearch) {
    five_entries();
    display.keys.insert(display.keys.end(), {K_F1, 's', 'p', screen::K_HOME, 'h', K_ENTER, K_ENTER});
    EXPECT_EQ(read_window(), K_ENTER);
    EXPECT_EQ(rows_of(display.pictures[3])[0], "Sport");
    EXPECT_EQ(rows_of(display.pictures[4])[0], "Art");
    EXPECT_EQ(highlighted(display.pictures[4]), 0);
    EXPECT_EQ(rows_of(display.pictures[5])[0], "History");
    EXPECT_EQ(code, 2);
}

TEST_F(PickList, EscLeavesTheFieldAsItWas) {
    five_entries();
    std::strcpy(text, "History");
    code = 2;
    display.keys.insert(display.keys.end(), {K_F1, K_DOWN, 's', K_ESC, K_ESC});
    EXPECT_EQ(read_window(), K_ESC);
    const Picture& after = display.pictures[4];
    EXPECT_FALSE(list_shown(after));
    EXPECT_EQ(field_text(after), "History");
    EXPECT_EQ(after.cursor_row, FIELD_ROW);
    text::cut_trailing_blanks(text, sizeof text);  // Esc stores the field as shown
    EXPECT_STREQ(text, "History");
    EXPECT_EQ(code, 2);
}

TEST_F(PickList, MoreThanNineEntriesScrollBothWays) {
    std::vector<std::pair<std::string, int32_t>> items;
    for (int i = 1; i <= 12; ++i) items.push_back({"Item " + std::string(i < 10 ? "0" : "") + std::to_string(i), i});
    add_entries(category(), items);
    auto window_from = [](int first) {
        std::vector<std::string> rows;
        for (int i = first; i < first + 9; ++i)
            rows.push_back("Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
        return rows;
    };
    display.keys.push_back(K_F1);
    for (int i = 0; i < 8; ++i) display.keys.push_back(K_DOWN);  // to row 8
    for (int i = 0; i < 4; ++i) display.keys.push_back(K_DOWN);  // three scrolls, then the end
    for (int i = 0; i < 8; ++i) display.keys.push_back(K_UP);    // to row 0
    display.keys.insert(display.keys.end(), {K_UP, K_ENTER, K_ENTER});
    EXPECT_EQ(read_window(), K_ENTER);

    EXPECT_EQ(rows_of(display.pictures[9]), window_from(1));
    EXPECT_EQ(highlighted(display.pictures[9]), 8);
    EXPECT_EQ(rows_of(display.pictures[10]), window_from(2));
    EXPECT_EQ(highlighted(display.pictures[10]), 8);
    EXPECT_EQ(rows_of(display.pictures[12]), window_from(4));
    EXPECT_EQ(rows_of(display.pictures[13]), window_from(4)) << "Down on the last entry";
    EXPECT_EQ(highlighted(display.pictures[13]), 8);
    EXPECT_EQ(highlighted(display.pictures[21]), 0);
    EXPECT_EQ(rows_of(display.pictures[21]), window_from(4));
    EXPECT_EQ(rows_of(display.pictures[22]), window_from(3));
    EXPECT_EQ(highlighted(display.pictures[22]), 0);
    EXPECT_STREQ(text, "Item 03");
    EXPECT_EQ(code, 3);
}

TEST_F(PickList, AnEmptyTableSaysSoAndTheFieldKeepsItsText) {
    std::strcpy(text, "Art");
    display.keys.insert(display.keys.end(), {K_F1, 'x', K_ESC});
    EXPECT_EQ(read_window(), K_ESC);
    const Picture& message = display.pictures[1];
    EXPECT_TRUE(message.shows("No entries in lookup table!!!"));
    EXPECT_FALSE(list_shown(message));
    EXPECT_GE(display.tones, 1);
    const Picture& after = display.pictures[2];
    EXPECT_FALSE(after.shows("No entries in lookup table!!!"));
    EXPECT_EQ(field_text(after), "Art");
    EXPECT_EQ(after.cursor_row, FIELD_ROW);
}

TEST_F(PickList, TheWidestKindShowsItsLongestDescriptionsWhole) {
    const std::string longest = "P" + std::string(39, 'p');
    const catalogue::LookupTable& publisher = program.lookups[catalogue::KIND_PUBLISHER];
    add_entries(publisher, {{"Ace", 1}, {longest, 2}});
    display.keys.insert(display.keys.end(), {K_F1, K_DOWN, K_ENTER, K_ENTER});
    EXPECT_EQ(read_window(catalogue::KIND_PUBLISHER), K_ENTER);
    const Picture& opened = display.pictures[1];
    EXPECT_EQ(opened.cells[5][34].ch, 0xDA);  // columns 34 to 78
    EXPECT_EQ(opened.cells[15][78].ch, 0xD9);
    EXPECT_EQ(opened.text(7, 36, 41), longest + " ");
    EXPECT_EQ(opened.attribute(6, 35), 0x0E);
    EXPECT_EQ(opened.attribute(6, 77), 0x0E);
    EXPECT_EQ(std::string(text), longest);
    EXPECT_EQ(code, 2);
}

}  // namespace
