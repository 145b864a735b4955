// The desktop both programs share, seen on the real terminal through the probe.
#include <gtest/gtest.h>

#include "probe.h"

namespace {

using app_test::blank;
using app_test::cp437_at;
using app_test::probe;
using harness::Key;

TEST(AboutBox, ShowsItsLinesAndRestoresTheBackgroundOnAnyKey) {
    auto t = probe({"about"});
    // Inner rows count from screen row 4, inner columns from 18.
    ASSERT_TRUE(t.wait_for("Press Any Key To Continue", 17, 28));
    EXPECT_EQ(t.cell(17, 28).attribute(), 0x70);
    EXPECT_TRUE(t.wait_for("Tomekeeper", 5, 35));
    EXPECT_TRUE(t.wait_for("Version 2.0", 6, 35));
    EXPECT_EQ(t.cell(5, 35).attribute(), 0x79);
    EXPECT_EQ(cp437_at(t, 3, 16, 3), "\xB0\xDA\xC4");
    EXPECT_EQ(cp437_at(t, 19, 62, 3), "\xC4\xD9\xB0");
    for (int row : {8, 9, 10, 11, 14, 15}) EXPECT_FALSE(blank(t, row, 18, 45)) << "row " << row;
    for (int row : {4, 7, 12, 13, 16, 18}) EXPECT_TRUE(blank(t, row, 18, 45)) << "row " << row;

    t.type("q");
    ASSERT_TRUE(t.wait_for("after about", 1, 0));
    EXPECT_EQ(cp437_at(t, 5, 17, 47), std::string(47, '\xB0'));
    EXPECT_EQ(t.cell(5, 35).attribute(), 0x50);
}

TEST(TitleLine, PutsTheLicenseeEndingInColumn77) {
    const std::string licensee30 = "Abcdefghij Klmnopqrst Uvwxyz12";
    struct Case {
        std::string title;
        std::string licensee;
    } cases[] = {
        {" Tomekeeper, V 2.0", licensee30},
        {" Tomekeeper Setup, V 2.0", licensee30},
        {" Tomekeeper, V 2.0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + "|" + c.licensee);
        auto t = probe({"title", c.title, c.licensee});
        ASSERT_TRUE(t.wait_for("Message(s)", 20));
        EXPECT_TRUE(t.wait_for(c.title, 0, 0));
        int length = static_cast<int>(c.licensee.size());
        if (length > 0) {
            EXPECT_TRUE(t.wait_for(c.licensee, 0, 48));
        }
        int title_end = static_cast<int>(c.title.size());
        EXPECT_TRUE(blank(t, 0, title_end, 78 - length - title_end));
        EXPECT_TRUE(blank(t, 0, 78, 2));
        for (int col = 0; col < 80; ++col) EXPECT_EQ(t.cell(0, col).attribute(), 0x70) << col;
        EXPECT_EQ(t.cell(1, 0).cp437, 0xB0);
    }
}

TEST(MessageWindow, IsFramedAndTitledInPrWinClr) {
    auto t = probe({"help", "0"});
    ASSERT_TRUE(t.wait_for("press the number next to the desired option.", 22));
    EXPECT_EQ(cp437_at(t, 20, 1, 34), "\xDA" + std::string(31, '\xC4') + "\xB4 ");
    EXPECT_EQ(cp437_at(t, 20, 33, 14), "\xB4 Message(s) \xC3");
    EXPECT_EQ(cp437_at(t, 24, 1, 2), "\xC0\xC4");
    EXPECT_EQ(cp437_at(t, 24, 77, 3), "\xC4\xD9\xB0");
    EXPECT_EQ(cp437_at(t, 21, 0, 2), "\xB0\xB3");
    EXPECT_EQ(t.cell(20, 40).attribute(), 0x1F);
    EXPECT_EQ(t.cell(22, 1).attribute(), 0x1F);
}

TEST(ExitMenu, ReturnsOrLeavesForDos) {
    auto t = probe({"exit-menu"});
    ASSERT_TRUE(t.wait_for("Leave the probe", 23));
    EXPECT_EQ(cp437_at(t, 11, 34, 12), "\xB4 Exit TKR \xC3");
    EXPECT_TRUE(t.wait_for("1. Exit to DOS   ", 12, 32));
    EXPECT_TRUE(t.wait_for("2. Return to Menu", 13, 32));
    EXPECT_EQ(t.cell(12, 32).attribute(), 0x3E);
    EXPECT_EQ(t.cell(13, 32).attribute(), 0x3F);
    EXPECT_EQ(t.cell(11, 30).attribute(), 0x3F);

    t.press(Key::Down);
    ASSERT_TRUE(t.wait_for("Back to the probe", 23));
    EXPECT_EQ(t.cell(13, 32).attribute(), 0x3E);
    t.press(Key::Enter);
    ASSERT_TRUE(t.wait_for("returned -1 round 1", 1, 0));
    // Run again, it starts on its first item; Esc leaves with 27.
    ASSERT_TRUE(t.wait_for("Leave the probe", 23));
    EXPECT_EQ(t.cell(12, 32).attribute(), 0x3E);
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_for("returned 27 round 2", 1, 0));

    t.type("1");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_EQ(t.printed_after_restore(), "");
}

}  // namespace

namespace {

TEST(SmallTerminal, AsksForTheSizeAndDrawsOnceEnlarged) {
    harness::Options options;
    options.args = {"about"};
    options.rows = 20;
    options.cols = 60;
    harness::Terminal t(TK_BIN "/app_probe", options);
    ASSERT_TRUE(t.wait_for("needs a terminal of at least 80 x 25", 0));
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_for("Press Any Key To Continue", 17, 28));
    EXPECT_EQ(t.cell(24, 79).cp437, 0xB0);
}

}  // namespace
