// Help lines, message boxes, the delete confirmation and the fatal exits, seen
// on the real terminal through the probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe.h"
#include "tables/engine.h"

namespace {

using app_test::blank;
using app_test::cp437_at;
using app_test::probe;
using harness::Key;

TEST(MessageBox, SpansColumns30To50ForTexts14And15Long) {
    for (const char* text : {"Last Record!!!", "First Record!!!"}) {
        SCOPED_TRACE(text);
        auto t = probe({"message", text});
        ASSERT_TRUE(t.wait_for(text, 12, 33));  // inner row 1, inner column 2
        EXPECT_EQ(cp437_at(t, 10, 29, 23), "\xB0\xDA" + std::string(19, '\xC4') + "\xBF\xB0");
        EXPECT_EQ(cp437_at(t, 14, 29, 23), "\xB0\xC0" + std::string(19, '\xC4') + "\xD9\xB0");
        for (int row = 11; row <= 13; ++row) {
            EXPECT_EQ(t.cell(row, 30).cp437, 0xB3);
            EXPECT_EQ(t.cell(row, 50).cp437, 0xB3);
        }
        EXPECT_EQ(t.cell(9, 30).cp437, 0xB0);
        EXPECT_EQ(t.cell(15, 30).cp437, 0xB0);
        // 0x79: bright blue on light grey, the frame as the text.
        harness::Cell c = t.cell(12, 33);
        EXPECT_EQ(c.fg, 9);
        EXPECT_EQ(c.bg, 7);
        EXPECT_EQ(t.cell(10, 30).attribute(), 0x79);
        EXPECT_EQ(t.cell(11, 31).attribute(), 0x79);
        ASSERT_TRUE(t.wait_until([&] { return t.bells() == 1; }, "the beep"));

        t.type("x");  // any key closes it, and is consumed
        ASSERT_TRUE(t.wait_for("after message", 1, 0));
        EXPECT_EQ(cp437_at(t, 12, 30, 21), std::string(21, '\xB0'));
        EXPECT_EQ(t.cell(12, 33).attribute(), 0x50);
        t.type("x");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_code(), 0);
    }
}

// Longer texts than the 73 characters of the programs' own messages (the
// engine's start notice names tables), and texts of several lines (a
// printer's failure with its remedy), keep the box on the screen, in columns
// 1 to 79 at the widest, and are shown whole, broken at blanks and at their
// line ends, on the three rows at most.
TEST(MessageBox, ALongerTextKeepsTheBoxOnTheScreenAndIsShownWhole) {
    const std::string longest(77, 'x');
    struct Case {
        std::string text;
        std::vector<std::string> rows;  // inner rows 0 to 2
    } cases[] = {
        {longest, {"", longest, ""}},
        {"BOOKAUTH, BOOKHDR, SETUP: changed since the crash, not rolled back (see TOMEKEEP.OLD)",
         {"BOOKAUTH, BOOKHDR, SETUP: changed since the crash, not rolled back (see", "TOMEKEEP.OLD)", ""}},
        {"LPT1: short\nsecond line", {"LPT1: short", "second line", ""}},
        {"one\n" + longest + " and more\nthree\nfour", {"one", longest, "and more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = probe({"message", c.text});
        ASSERT_TRUE(t.wait_until([&] { return t.bells() == 1; }, "the beep"));
        EXPECT_EQ(cp437_at(t, 10, 0, 80), "\xB0\xDA" + std::string(77, '\xC4') + "\xBF");
        EXPECT_EQ(cp437_at(t, 14, 0, 80), "\xB0\xC0" + std::string(77, '\xC4') + "\xD9");
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            const std::string& line = c.rows[row];
            const int col = 2 + (77 - static_cast<int>(line.size())) / 2;
            EXPECT_EQ(t.cell(11 + row, 1).cp437, 0xB3);
            EXPECT_EQ(t.cell(11 + row, 79).cp437, 0xB3);
            EXPECT_EQ(t.text_at(11 + row, col, static_cast<int>(line.size())), line);
            EXPECT_TRUE(blank(t, 11 + row, 2, col - 2));
        }
        t.type("x");
        ASSERT_TRUE(t.wait_for("after message", 1, 0));
        t.type("x");
        ASSERT_TRUE(t.wait_exit());
    }
}

TEST(ConfirmDelete, TakesYOrNInEitherCaseAndIgnoresOtherKeys) {
    struct Case {
        const char* keys;
        int answer;
    } cases[] = {
        {"y", 1},
        {"Y", 1},
        {"n", 0},
        {"N", 0},
        {"\x1b\r"
         "q7Y",
         1},
        {"\r\x1b"
         "n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        auto t = probe({"confirm", "Delete this Book,"});  // 17 characters: h = 8
        ASSERT_TRUE(t.wait_for("Yes or No?", 12, 35));
        EXPECT_EQ(cp437_at(t, 9, 29, 23), "\xDA\xC4\xC4\xB4 Delete Entry \xC3\xC4\xC4\xC4\xBF");
        EXPECT_TRUE(t.wait_for("Delete this Book,", 11, 32));
        EXPECT_EQ(cp437_at(t, 14, 29, 1), "\xC0");
        EXPECT_EQ(t.cell(11, 32).attribute(), 0x3F);
        t.type(c.keys);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_code(), 10 + c.answer);
        EXPECT_EQ(t.bells(), 0);
    }
}

TEST(ShowHelp, WritesTheLinesOfTheCodeCentred) {
    const std::string none = "No auto help available at this point.";
    struct Case {
        const char* scenario;
        const char* code;
        std::string rows[3];
    } cases[] = {
        {"help", "1", {"", none, ""}},
        {"help", "14", {"", none, ""}},
        {"help", "4", {"Closing data files.....Please Wait", "", "REMEMBER TO MAKE BACKUPS!!!!"}},
        {"help", "21", {"", "A line of the probe's own", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.code);
        auto t = probe({c.scenario, c.code});
        ASSERT_TRUE(t.wait_for(c.rows[0].empty() ? c.rows[1] : c.rows[0]));
        for (int row = 0; row < 3; ++row) {
            const std::string& line = c.rows[row];
            int col = 2 + (76 - static_cast<int>(line.size())) / 2;
            SCOPED_TRACE(row);
            if (line.empty()) {
                EXPECT_TRUE(blank(t, 21 + row, 2, 76)) << t.screen_text();
                continue;
            }
            EXPECT_EQ(t.text_at(21 + row, col, static_cast<int>(line.size())), line);
            EXPECT_TRUE(blank(t, 21 + row, 2, col - 2));
            EXPECT_EQ(t.cell(21 + row, col).attribute(), 0x1E);  // PR_WIN_HLP
        }
        t.type("x");
        ASSERT_TRUE(t.wait_exit());
    }
}

TEST(ShowFieldHelp, ShowsTheCurrentFieldsHelpAndKeepsItsCursor) {
    auto t = probe({"field-help"});
    ASSERT_TRUE(t.wait_for("Help of the first field", 23));
    EXPECT_EQ(t.cell(23, 2 + (76 - 23) / 2).attribute(), 0x1A);  // PR_WIN_EXP
    // The field's window (inner rows from 6, columns from 11) keeps the cursor.
    ASSERT_TRUE(
        t.wait_until([&] { return t.cursor_row() == 7 && t.cursor_col() == 21; }, "the cursor in the first field"));
    t.press(Key::Tab);
    ASSERT_TRUE(t.wait_gone("Help of the first field"));
    EXPECT_TRUE(blank(t, 23, 2, 76));
    ASSERT_TRUE(
        t.wait_until([&] { return t.cursor_row() == 8 && t.cursor_col() == 21; }, "the cursor in the second field"));
    t.press(Key::Enter);
    ASSERT_TRUE(t.wait_for("read ended by 13", 1, 0));
}

TEST(FatalError, PrintsTheEngineTextAfterTheTerminalIsGivenBack) {
    auto t = probe({"fatal", "BOOKHDR", "89"});
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 1);
    EXPECT_EQ(t.printed_after_restore(), "\n\nBOOKHDR: " + tables::error_text(89) + "\n\n");
    EXPECT_TRUE(t.contains("BOOKHDR: Record was not found")) << t.screen_text();
    EXPECT_EQ(t.bells(), 1);
}

TEST(OpenDataFile, AMissingTableSendsTheUserToInstall) {
    auto t = probe({"open", "BOOKDET"});
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 1);
    // The line between, what makes the tables here, is the catalogue's
    // start-up test's.
    const std::string printed = t.printed_after_restore();
    EXPECT_EQ(printed.rfind("Unable to find file, run INSTALL\nTo make the catalogue in this directory, run ", 0), 0u)
        << printed;
    const std::string end = " init\n\nBOOKDET: Could not find file\n\n";
    EXPECT_TRUE(printed.ends_with(end)) << printed;
}

TEST(OpenDataFile, OpensAnExistingTableWithARecordBuffer) {
    auto t = probe({"open-existing", "ITEMS"});
    ASSERT_TRUE(t.wait_for("opened", 1, 0));
    t.type("x");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

}  // namespace
