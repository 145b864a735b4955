// The pseudo-terminal harness itself, driven by the shell: what a program
// writes is what the harness must read back.
#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "harness/terminal.h"

namespace {

harness::Terminal shell(const std::string& script, harness::Options options = {}) {
    options.args = {"-c", script};
    return harness::Terminal("/bin/sh", std::move(options));
}

TEST(Harness, ReadsTextAndColoursBack) {
    // Bright blue (ANSI 94) on grey (47): the PC attribute 0x79. The second
    // cell in 256-colour form (38;5;n), as curses writes colours 8 to 15.
    auto t = shell("printf '\\033[?1049h\\033[3;5H\\033[94;47mAB\\033[0m\\033[38;5;14;48;5;1mC\\033[0m"
                   "\\033[1mD\\033[0m \\342\\224\\200\\342\\226\\221'; read x");
    ASSERT_TRUE(t.wait_for("ABCD", 2, 4));
    harness::Cell a = t.cell(2, 4);
    EXPECT_EQ(a.ch, U'A');
    EXPECT_EQ(a.fg, 9);
    EXPECT_EQ(a.bg, 7);
    EXPECT_EQ(a.attribute(), 0x79);
    harness::Cell c = t.cell(2, 6);
    EXPECT_EQ(c.fg, 11);  // bright cyan
    EXPECT_EQ(c.bg, 4);   // red
    EXPECT_TRUE(t.cell(2, 7).bold);
    EXPECT_EQ(t.cell(2, 8).attribute(), 0x07);  // the terminal's defaults
    EXPECT_EQ(t.cell(2, 9).cp437, 0xC4);
    EXPECT_EQ(t.cell(2, 10).cp437, 0xB0);
    EXPECT_EQ(t.text_at(2, 9, 2), harness::cp437_to_utf8("\xC4\xB0"));
    t.type("\r");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

TEST(Harness, SendsKeysAsTerminalSequences) {
    // od shows the bytes the program received.
    auto t = shell("stty raw -echo; echo ready; dd bs=1 count=12 2>/dev/null | od -An -tx1; "
                   "stty sane");
    ASSERT_TRUE(t.wait_for("ready"));
    t.press(harness::Key::F1);
    t.press(harness::Key::F10);
    t.press(harness::Key::PgDn);
    t.ctrl('c');
    ASSERT_TRUE(t.wait_for("1b 4f 50 1b 5b 32 31 7e 1b 5b 36 7e"));
    ASSERT_TRUE(t.wait_exit());
}

TEST(Harness, AnswersTheTerminalsQueries) {
    // A cursor position report, asked for with the cursor at row 3, column 5.
    auto t = shell("stty raw -echo; printf '\\033[3;5H\\033[6n'; dd bs=1 count=6 2>/dev/null | "
                   "od -An -c | tr -d ' '; stty sane");
    ASSERT_TRUE(t.wait_for("033[3;5R"));
    ASSERT_TRUE(t.wait_exit());
}

TEST(Harness, ExitStatusAndWhatWasPrintedAfterTheAlternateScreen) {
    auto t = shell("printf '\\033[?1049hSCREEN\\033[?1049l\\n\\nNAME: text\\n\\n'; exit 1");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 1);
    EXPECT_EQ(t.printed_after_restore(), "\n\nNAME: text\n\n");
    EXPECT_TRUE(t.contains("NAME: text"));  // the shell's screen is back
    EXPECT_FALSE(t.contains("SCREEN"));
}

TEST(Harness, RunsInAFreshDirectoryAndRemovesIt) {
    std::string directory;
    {
        auto t = shell("pwd; touch made; sleep 30");
        directory = t.directory();
        ASSERT_TRUE(t.wait_for(directory));
        ASSERT_TRUE(t.wait_until([&] { return std::filesystem::exists(directory + "/made"); }, "the file"));
    }  // the program is killed, the directory removed
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(Harness, ResizeTellsTheProgram) {
    harness::Options options;
    options.rows = 10;
    options.cols = 40;
    auto t = shell("trap 'stty size; exit 0' WINCH; stty size; while :; do sleep 0.05; done", options);
    ASSERT_TRUE(t.wait_for("10 40"));
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_for("25 80"));
    ASSERT_TRUE(t.wait_exit());
}

TEST(Harness, AWaitThatFailsShowsTheScreen) {
    auto t = shell("echo something else; sleep 30");
    ASSERT_TRUE(t.wait_for("something"));
    auto result = t.wait_for("never shown", -1, -1, std::chrono::milliseconds(50));
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("00|something else"), std::string::npos);
}

TEST(Harness, CountsBellsAndPassesSignalsOn) {
    auto t = shell("printf '\\a\\a'; echo rang; sleep 30");
    ASSERT_TRUE(t.wait_for("rang"));
    EXPECT_EQ(t.bells(), 2);
    t.signal(SIGTERM);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 128 + SIGTERM);
}

}  // namespace
