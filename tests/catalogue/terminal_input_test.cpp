// What reaches TKR from its terminal: pasted text, a no-break space, a
// terminal it cannot use, input that is not a terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"
#include "support/temp_dir.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;
using Rows = std::vector<std::vector<std::string>>;

void paste(harness::Terminal& t, const std::string& text) { t.send("\033[200~" + text + "\033[201~"); }

// A pasted paragraph goes into the current field up to its length: its line
// ends do not save, its digits are no hot keys, and nothing of it is stored.
TEST(PastedText, FillsTheFieldAndActsAsNoKey) {
    Library lib;
    auto t = lib.start();
    paste(*t, "3\r1\r");  // hot keys and Enter, pasted: nothing happens
    t->type("2");
    ASSERT_TRUE(t->wait_for("\u2524 Reports Menu \u251c"));
    EXPECT_FALSE(t->contains("Lookup Files"));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Reports Menu"));

    t->type("3");
    ASSERT_TRUE(t->wait_for("\u2524 Lookup Files \u251c"));
    t->type("1");
    ASSERT_TRUE(t->wait_for("Category:", 10));
    paste(*t, "history\r\nscience\tart 12345 and a long tail of words\r");
    ASSERT_TRUE(t->wait_for("history  science art 1234", 10, 32));
    EXPECT_EQ(t->cursor_row(), 10);
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("history"));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Category:"));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("\u2524 Lookup Files \u251c"));

    // In the book screen: a paste fills the Title field and the cursor stays.
    open_books(*t);
    paste(*t, std::string(200, 'x') + "\r");
    ASSERT_TRUE(field_shows(*t, TITLE, std::string(50, 'x')));
    EXPECT_EQ(t->cursor_row(), TITLE.row);
    t->press(Key::Esc);
    ASSERT_TRUE(field_shows(*t, TITLE, ""));

    // A box waiting for any key takes no pasted text: it stays, and nothing
    // of the paste reaches the field after it.
    t->press(Key::F10);
    ASSERT_TRUE(t->wait_for("Unable to save without title!!"));
    paste(*t, "dune");
    answer(*t, "Unable to save without title!!");
    ASSERT_TRUE(field_shows(*t, TITLE, ""));
    close_screen(*t, BOOK_TITLE);
    tk_test::exit_to_dos(*t);
    EXPECT_EQ(lib.rows("CATLKP"), Rows{});
    EXPECT_EQ(lib.rows("BOOKHDR"), Rows{});
}

// A no-break space, typed or pasted, is a blank: trimmed like one.
TEST(PastedText, ANoBreakSpaceIsABlank) {
    Library lib;
    auto t = lib.start();
    t->type("3");
    ASSERT_TRUE(t->wait_for("\u2524 Lookup Files \u251c"));
    t->type("1");
    ASSERT_TRUE(t->wait_for("Category:", 10));
    t->type("art\u00a0\u00a0");
    paste(*t, "\u00a0");
    t->press(Key::F10);
    ASSERT_TRUE(t->wait_gone("Art"));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Category:"));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("\u2524 Lookup Files \u251c"));
    tk_test::exit_to_dos(*t);
    EXPECT_EQ(lib.rows("CATLKP"), (Rows{{"Art", "1"}}));
}

// A terminal TKR cannot draw on is refused with what to set, before any
// screen and without touching the data.
TEST(UnusableTerminal, IsRefusedWithWhatToSet) {
    struct Case {
        const char* term;
        const char* says;
    } cases[] = {
        {"", "TERM is not set."},
        {"no-such-terminal", "TERM=no-such-terminal is a terminal type this system does not know."},
        {"dumb", "TERM=dumb names a terminal that cannot place the cursor."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        Library lib;
        auto t = lib.start({{"TERM", c.term}}, false);
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        const std::string out = t->raw_output();
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_NE(out.find("Set TERM to the type of your terminal"), std::string::npos) << out;
        EXPECT_EQ(out.find("Press Any Key"), std::string::npos);
    }
}

// Input that is not a terminal is refused at once; it never spins at the end
// of its input.
TEST(UnusableTerminal, InputThatIsNotATerminalIsRefused) {
    tk_test::TempDir dir;
    for (const char* input : {"/dev/null", "keys"}) {
        SCOPED_TRACE(input);
        const std::string command =
            "cd " + dir.path() + " && printf '13' > keys && timeout 10 " TK_BIN "/TKR < " + input + " > out 2> err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);  // timeout's 124 would be a spin
        EXPECT_NE(tk_test::read_file(dir.file("err")).find("standard input and output must be one"), std::string::npos);
    }
}

}  // namespace
