#include <cstring>

#include "screen_fixture.h"

namespace screen_test {
namespace {

using namespace screen;

// An entry window with its frame on rows 2 to 14, columns 2 to 76; fields
// are defined by each test.
class FieldsTest : public ScreenTest {
protected:
    int entry = 0;
    std::vector<std::string> helps;

    void SetUp() override {
        ScreenTest::SetUp();
        entry = window(2, 2, 14, 76, 0x1E);
        window_border(DOUBLE_FRAME, 0x1E);
        activate_window(entry);
        field_attribute(0x3E);
        set_field_help_routine([this](const char* text) { helps.push_back(text ? text : "(none)"); });
    }

    // A text field of the given length on a blank buffer.
    char* text(int row, int col, char* buffer, int length) {
        std::memset(buffer, ' ', static_cast<size_t>(length));
        buffer[length] = '\0';
        text_field(row, col, buffer);
        field_width(length, length);
        return buffer;
    }
};

TEST_F(FieldsTest, APricePictureTakesDigitsAndKeepsItsPoint) {
    struct Case {
        const char* typed;
        const char* stored;
        int ended_by;
        int tones;
    };
    const Case cases[] = {
        {"12.50", "12    .50", K_ENTER, 0},      // the last digit ends the field
        {"123456789", "123456.78", K_ENTER, 0},  // the point is skipped; 9 is never read
        {"1a2", "12    .  ", K_ESC, 1},          // a letter is refused with a tone
        {".", "      .  ", K_ESC, 0},            // the point first: to the decimals
        {"3", "3     .  ", K_ESC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char price[10];
        text(7, 16, price, 9);
        field_picture("999999.99");
        display.keys.clear();
        display.tones.clear();
        type(c.typed);
        if (c.ended_by == K_ESC) keys({K_ESC});
        EXPECT_EQ(read_fields(), c.ended_by);
        EXPECT_STREQ(price, c.stored);
        EXPECT_EQ(static_cast<int>(display.tones.size()), c.tones);
        EXPECT_EQ(row_text(10, 19, 9), c.stored);
        EXPECT_EQ(cell_at(10, 25).attribute, 0x3E);
    }
}

TEST_F(FieldsTest, NumberFieldsStoreTheirValue) {
    int32_t edition = 0, copies = 7;
    double price = 0;
    long_field(1, 16, &edition);
    field_picture("99999");
    long_field(7, 37, &copies);
    field_picture("99999");
    number_field(7, 16, &price);
    field_picture("999999.99");
    std::vector<std::string> shown;  // edition and copies as the read starts
    display.on_show = [&] {
        if (shown.empty()) shown = {row_text(4, 19, 5), row_text(10, 40, 5)};
    };
    type("42");
    keys({K_TAB, K_DELETE});
    type("31x");
    keys({K_ENTER});
    type("12.5");
    keys({K_ESC});
    EXPECT_EQ(read_fields(), K_ESC);
    EXPECT_EQ(edition, 42);
    EXPECT_EQ(copies, 31);
    EXPECT_DOUBLE_EQ(price, 12.5);
    EXPECT_EQ(display.tones.size(), 1u);
    EXPECT_EQ(shown, (std::vector<std::string>{"     ", "7    "}));  // 0 shows as blanks
    EXPECT_EQ(row_text(10, 19, 9), "12    .50");                     // shown again from the value
}

// Every editing key on a text field of 10, run once in overwrite and once
// in insert mode (Insert pressed first); an X typed after the moves shows
// where the cursor went.
TEST_F(FieldsTest, EditingKeysInBothModes) {
    struct Case {
        const char* name;
        const char* start;
        std::vector<int> keys;
        const char* overwriting;
        const char* inserting;
    };
    const Case cases[] = {
        {"typing", "abcdef", {'X', 'Y'}, "XYcdef    ", "XYabcdef  "},
        {"insert switches the mode", "abc", {K_INSERT, 'X'}, "Xabc      ", "Xbc       "},
        {"right and left", "abcdef", {K_RIGHT, K_RIGHT, K_LEFT, 'X'}, "aXcdef    ", "aXbcdef   "},
        {"left stops at the start", "abc", {K_LEFT, 'X'}, "Xbc       ", "Xabc      "},
        {"end goes past the text", "abc", {K_END, 'd'}, "abcd      ", "abcd      "},
        {"home", "abc", {K_END, K_HOME, 'X'}, "Xbc       ", "Xabc      "},
        {"ctrl-right to the next word", "ab cd  ef", {K_CTRL_RIGHT, 'X'}, "ab Xd  ef ", "ab Xcd  ef"},
        {"ctrl-right over two words", "ab cd  ef", {K_CTRL_RIGHT, K_CTRL_RIGHT, 'X'}, "ab cd  Xf ", "ab cd  Xef"},
        {"ctrl-right from the last word goes past the text",
         "ab cd",
         {K_CTRL_RIGHT, K_CTRL_RIGHT, 'X'},
         "ab cdX    ",
         "ab cdX    "},
        {"ctrl-right among the blanks after the text stays",
         "abc",
         {K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, K_CTRL_RIGHT, 'X'},
         "abc  X    ",
         "abc  X    "},
        {"ctrl-left to the start of the word",
         "abc def",
         {K_END, K_LEFT, K_CTRL_LEFT, 'X'},
         "abc Xef   ",
         "abc Xdef  "},
        {"ctrl-left to the word before", "abc def", {K_END, K_CTRL_LEFT, K_CTRL_LEFT, 'X'}, "Xbc def   ", "Xabc def  "},
        {"ctrl-left before the first word goes to the start",
         "  abc",
         {K_END, K_CTRL_LEFT, K_CTRL_LEFT, 'X'},
         "X abc     ",
         "X  abc    "},
        {"backspace deletes before", "abcdef", {K_RIGHT, K_RIGHT, K_BACKSPACE}, "acdef     ", "acdef     "},
        {"backspace at the start", "abc", {K_BACKSPACE}, "abc       ", "abc       "},
        {"delete at the cursor", "abcdef", {K_RIGHT, K_DELETE, K_DELETE}, "adef      ", "adef      "},
        {"ctrl-k blanks to the end", "abc def", {K_RIGHT, K_RIGHT, K_CTRL_K}, "ab        ", "ab        "},
        {"ctrl-u empties the field", "abc def", {K_END, K_CTRL_U, 'X'}, "X         ", "X         "},
        {"a full text takes a character in the middle", "abcdefghij", {K_RIGHT, 'X'}, "aXcdefghij", "aXbcdefghi"},
        {"other control characters are ignored", "abc", {1, 127, 0x1A}, "abc       ", "abc       "},
    };
    for (const Case& c : cases) {
        for (bool inserting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inserting ? ", inserting" : ", overwriting"));
            use_display(&display);  // overwrite again
            char buffer[11];
            text(1, 1, buffer, 10);
            std::memcpy(buffer, c.start, std::strlen(c.start));
            display.keys.clear();
            if (inserting) keys({K_INSERT});
            display.keys.insert(display.keys.end(), c.keys.begin(), c.keys.end());
            keys({K_ESC});
            EXPECT_EQ(read_fields(), K_ESC);
            EXPECT_STREQ(buffer, inserting ? c.inserting : c.overwriting);
            EXPECT_TRUE(display.keys.empty());
        }
    }
}

// Insert holds from one read to the next, as from one screen to the next, and
// the display hears of each change, for the cursor's shape.
TEST_F(FieldsTest, TheTypingModeLastsFromOneReadToTheNext) {
    char first[6], second[6];
    text(1, 1, first, 5);
    std::memcpy(first, "abc", 3);
    keys({K_INSERT, 'X', K_ESC});
    read_fields();
    EXPECT_STREQ(first, "Xabc ");
    EXPECT_TRUE(display.inserting);

    text(1, 1, second, 5);
    std::memcpy(second, "abc", 3);
    keys({'Y', K_INSERT, 'Z', K_ESC});
    read_fields();
    EXPECT_STREQ(second, "YZbc ");
    EXPECT_FALSE(display.inserting);
}

// A field of 10 shown 4 wide: the part shown follows the cursor, in either
// mode, also when insert pushes the text past the shown width.
TEST_F(FieldsTest, AFieldWiderThanShownFollowsTheCursorWhileEditing) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* stored;
        const char* shown;
        int cursor;  // columns from the field's first
    };
    const Case cases[] = {
        {"end", {K_END}, "abcd fgh  ", "fgh ", 3},
        {"ctrl-u", {K_END, K_CTRL_U}, "          ", "    ", 0},
        {"ctrl-left from the end", {K_END, K_CTRL_LEFT}, "abcd fgh  ", "fgh ", 0},
        {"ctrl-right", {K_CTRL_RIGHT}, "abcd fgh  ", "cd f", 3},
        {"insert past the shown width", {K_INSERT, 'X', 'Y', 'Z', 'W', 'V'}, "XYZWVabcd ", "ZWVa", 3},
        {"insert drops past the length", {K_INSERT, K_END, K_HOME, 'X', 'Y', 'Z'}, "XYZabcd fg", "XYZa", 3},
        {"ctrl-k in the hidden part", {K_END, K_LEFT, K_LEFT, K_CTRL_K}, "abcd f    ", "f   ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_display(&display);
        char comment[11];
        text(9, 3, comment, 10);
        field_width(10, 4);
        std::memcpy(comment, "abcd fgh", 8);
        std::string shown;
        int cursor = -1;
        display.on_show = [&] {
            shown = row_text(12, 6, 4);
            cursor = cursor_col() - 6;
        };
        display.keys.assign(c.keys.begin(), c.keys.end());
        keys({K_ESC});
        read_fields();
        EXPECT_STREQ(comment, c.stored);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(cursor, c.cursor);
    }
}

// The digits picture of the edition and copies fields, on a loaded 125: a
// digit typed first replaces the number, any other first key edits it; in
// insert mode a full run refuses rather than drop a digit.
TEST_F(FieldsTest, ADigitsPictureKeepsItsRulesInBothModes) {
    struct Case {
        const char* name;
        int32_t start;
        std::vector<int> keys;
        int32_t stored;
        int tones;
    };
    const Case cases[] = {
        {"a digit first replaces the number", 125, {'7'}, 7, 0},
        {"after a move digits overtype", 125, {K_RIGHT, '7'}, 175, 0},
        {"end, then a digit", 125, {K_END, '7'}, 1257, 0},
        {"ctrl-right past the number", 125, {K_CTRL_RIGHT, '7'}, 1257, 0},
        {"a letter is refused and the number kept", 125, {'x', '7'}, 725, 1},
        {"backspace", 125, {K_END, K_BACKSPACE}, 12, 0},
        {"delete", 125, {K_DELETE}, 25, 0},
        {"ctrl-k", 125, {K_RIGHT, K_CTRL_K}, 1, 0},
        {"ctrl-u", 125, {K_CTRL_U}, 0, 0},
        {"inserting, a digit first still replaces", 125, {K_INSERT, '7'}, 7, 0},
        {"inserting after a move", 125, {K_INSERT, K_HOME, '7'}, 7125, 0},
        {"inserting into a full run is refused", 12345, {K_INSERT, K_RIGHT, '7'}, 12345, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_display(&display);
        display.tones.clear();
        int32_t copies = c.start;
        long_field(7, 37, &copies);
        field_picture("99999");
        display.keys.assign(c.keys.begin(), c.keys.end());
        keys({K_ESC});
        EXPECT_EQ(read_fields(), K_ESC);
        EXPECT_EQ(copies, c.stored);
        EXPECT_EQ(static_cast<int>(display.tones.size()), c.tones);
    }
}

// The price picture on a loaded price in the form the catalogue keeps it.
TEST_F(FieldsTest, APricePictureKeepsItsPointInEveryMode) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* stored;
        int ended_by;  // Enter when the last position was typed
        int tones;
    };
    const Case cases[] = {
        {"a new price typed over the loaded one", {'1', '5'}, "15    .  ", K_ESC, 0},
        {"the point first keeps the whole units blank", {'.', '7', '5'}, "      .75", K_ENTER, 0},
        {"after a move digits overtype", {K_RIGHT, K_RIGHT, K_RIGHT, K_RIGHT, '3'}, "    32.50", K_ESC, 0},
        {"ctrl-right to the units", {K_CTRL_RIGHT, '3'}, "    32.50", K_ESC, 0},
        {"ctrl-right over the point to the cents", {K_CTRL_RIGHT, K_CTRL_RIGHT, '7'}, "    12.70", K_ESC, 0},
        {"end, then the last digit", {K_END, '9'}, "    12.59", K_ENTER, 0},
        {"ctrl-u keeps the point", {K_CTRL_U, '8'}, "8     .  ", K_ESC, 0},
        {"ctrl-k from the units", {K_CTRL_RIGHT, K_CTRL_K}, "      .  ", K_ESC, 0},
        {"delete pulls the units left", {K_CTRL_RIGHT, K_DELETE}, "    2 .50", K_ESC, 0},
        {"inserting, a new price typed over the loaded one", {K_INSERT, '1', '5'}, "15    .  ", K_ESC, 0},
        {"inserting into the full units is refused", {K_INSERT, K_CTRL_RIGHT, '3'}, "    12.50", K_ESC, 1},
        {"inserting into the cents", {K_INSERT, K_CTRL_U, '.', '5'}, "      .5 ", K_ESC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_display(&display);
        display.tones.clear();
        char price[10];
        text(7, 16, price, 9);
        field_picture("999999.99");
        std::memcpy(price, "    12.50", 9);
        display.keys.assign(c.keys.begin(), c.keys.end());
        if (c.ended_by == K_ESC) keys({K_ESC});
        EXPECT_EQ(read_fields(), c.ended_by);
        EXPECT_STREQ(price, c.stored);
        EXPECT_EQ(static_cast<int>(display.tones.size()), c.tones);
        EXPECT_TRUE(display.keys.empty());
    }
}

TEST_F(FieldsTest, TypingIntoTheLastPositionActsAsEnter) {
    char first[4], second[4];
    text(1, 1, first, 3);
    field_help("first help");
    text(2, 1, second, 3);
    type("abcxyz");
    EXPECT_EQ(read_fields(), K_ENTER);
    EXPECT_STREQ(first, "abc");
    EXPECT_STREQ(second, "xyz");
    EXPECT_EQ(helps, (std::vector<std::string>{"first help", "(none)"}));
    EXPECT_TRUE(display.keys.empty());
}

// A paste fills the field up to its length and stays there: it never acts as
// Enter; characters a field does not take are dropped without a sound.
TEST_F(FieldsTest, APasteFillsTheFieldButNeverEndsIt) {
    char first[6], second[6];
    int32_t number = 0;
    text(1, 1, first, 5);
    long_field(2, 1, &number);
    field_picture("999");
    text(3, 1, second, 5);
    for (char c : std::string("ab cdefgh\r")) display.keys.push_back(K_PASTED | static_cast<unsigned char>(c));
    keys({K_TAB});
    for (char c : std::string("4x56789")) display.keys.push_back(K_PASTED | static_cast<unsigned char>(c));
    keys({K_TAB, K_ESC});
    EXPECT_EQ(read_fields(), K_ESC);
    EXPECT_STREQ(first, "ab cd");
    EXPECT_EQ(number, 456);
    EXPECT_TRUE(display.tones.empty());
    EXPECT_TRUE(display.keys.empty());
}

TEST_F(FieldsTest, KeysMoveBetweenFieldsAndEndTheRead) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int result;
        std::vector<std::string> helps;  // in the order the fields became current
    };
    const Case cases[] = {
        {"enter, tab and down go on", {K_ENTER, K_TAB, K_DOWN}, K_DOWN, {"A", "B", "C"}},
        {"enter in the last field", {K_TAB, K_TAB, K_ENTER}, K_ENTER, {"A", "B", "C"}},
        {"up and shift-tab go back", {K_TAB, K_TAB, K_UP, K_SHIFT_TAB, K_ESC}, K_ESC, {"A", "B", "C", "B", "A"}},
        {"up in the first field stays", {K_UP, K_SHIFT_TAB, K_ESC}, K_ESC, {"A"}},
        {"ctrl-q", {K_TAB, K_CTRL_Q}, K_CTRL_Q, {"A", "B"}},
        {"ctrl-w", {K_CTRL_W}, K_CTRL_W, {"A"}},
        {"an F-key in any field", {K_TAB, K_F10}, K_F10, {"A", "B"}},
        {"page down", {K_PGDN}, K_PGDN, {"A"}},
        {"page up", {K_TAB, K_TAB, K_PGUP}, K_PGUP, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char a[6], b[6], d[6];
        text(1, 1, a, 5);
        field_help("A");
        text(2, 1, b, 5);
        field_help("B");
        text(3, 1, d, 5);
        field_help("C");
        helps.clear();
        display.keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(read_fields(), c.result);
        EXPECT_EQ(helps, c.helps);
        EXPECT_TRUE(display.keys.empty());
    }
}

TEST_F(FieldsTest, LeavingStoresTheTextAndRunsTheValidRoutineExceptOnEscAndCtrlQ) {
    struct Case {
        int key;
        bool validated;
    };
    for (Case c :
         {Case{K_ESC, false}, Case{K_CTRL_Q, false}, Case{K_F10, true}, Case{K_CTRL_W, true}, Case{K_ENTER, true}}) {
        SCOPED_TRACE(c.key);
        char name[6];
        std::string seen_by_valid = "(not run)";
        text(1, 1, name, 5);
        field_valid([&](int field) {
            EXPECT_EQ(field, 1);
            seen_by_valid = name;
            return 0;
        });
        type("ab");
        keys({c.key});
        EXPECT_EQ(read_fields(), c.key);
        EXPECT_STREQ(name, "ab   ");
        EXPECT_EQ(seen_by_valid, c.validated ? "ab   " : "(not run)");
    }
}

TEST_F(FieldsTest, ARefusingValidRoutineKeepsTheCursorInTheField) {
    char name[6], other[6];
    int calls = 0;
    text(1, 1, name, 5);
    field_valid([&](int) {
        ++calls;
        if (calls == 1) {
            std::memcpy(name, "AB   ", 5);  // as a capitalising routine does
            return -1;
        }
        return 0;
    });
    text(2, 1, other, 5);
    type("ab");
    keys({K_F10});  // refused: the read goes on in the same field
    type("c");      // the cursor stayed after "ab"
    keys({K_ENTER, K_ESC});
    EXPECT_EQ(read_fields(), K_ESC);
    EXPECT_EQ(calls, 2);
    EXPECT_STREQ(name, "ABc  ");
    EXPECT_EQ(row_text(4, 4, 5), "ABc  ");
}

TEST_F(FieldsTest, TheCallRoutineRedrawsReadsOrGivesTheKey) {
    char category[9];
    text(6, 16, category, 8);
    std::vector<std::string> seen;
    int call = 0;
    field_call(
        [&](int field, char* edit, int data) -> int {
            EXPECT_EQ(field, 1);
            EXPECT_EQ(data, 7);
            seen.push_back(edit);
            switch (++call) {
                case 1: std::strcpy(edit, "Fic"); return -1;  // redraw, ask again
                case 2: return 0;                             // the kit reads a key
                case 3: return K_END;                         // a key of the routine's
                case 4: std::strcpy(edit, "Fiction"); return K_ENTER;
                default: return K_ESC;
            }
        },
        7);
    type("X");
    EXPECT_EQ(read_fields(), K_ENTER);
    EXPECT_EQ(seen, (std::vector<std::string>{"        ", "Fic     ", "Xic     ", "Xic     "}));
    EXPECT_STREQ(category, "Fiction ");
    EXPECT_EQ(row_text(9, 19, 8), "Fiction ");
}

TEST_F(FieldsTest, AFieldWiderThanShownScrollsWithTheCursor) {
    char comment[11];
    text(9, 3, comment, 10);
    field_width(10, 4);
    type("abcdef");
    std::string shown;
    display.on_show = [&] { shown = row_text(12, 6, 4) + "|" + std::to_string(cursor_col()); };
    keys({K_ESC});
    read_fields();
    EXPECT_EQ(shown, "def |9");
    EXPECT_EQ(row_text(12, 6, 5), "abcd ");  // shown from its start once left
    EXPECT_STREQ(comment, "abcdef    ");
}

TEST_F(FieldsTest, AReadDiscardsTheFieldsAndGivesTheCursorBack) {
    char name[4];
    text(1, 1, name, 3);
    set_cursor(-1, -1);
    std::pair<int, int> cursor_during;
    display.on_show = [&] { cursor_during = {cursor_row(), cursor_col()}; };
    keys({K_ESC});
    read_fields();
    EXPECT_EQ(cursor_during, std::make_pair(4, 4));
    EXPECT_EQ(cursor_row(), -1);
    EXPECT_EQ(read_fields(), K_ENTER);  // no fields left: nothing read
}

}  // namespace
}  // namespace screen_test
