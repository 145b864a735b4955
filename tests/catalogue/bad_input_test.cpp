// Every entry field of TKR given what a careless or hostile user types and
// pastes: thousands of characters fast, control characters, characters that
// code page 437 lacks, no-break spaces, fields of blanks. TKR must stay up,
// end cleanly, and store nothing that its fields could not hold or show.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "book_screens.h"
#include "startup_library.h"

namespace {

using namespace book_test;
using harness::Key;
using tk_test::Library;

// Characters as a keyboard or a clipboard gives them (UTF-8): letters and
// digits, accented letters code page 437 has, ones it lacks (the euro sign,
// CJK, an emoji), no-break spaces, blanks, and the control characters that
// are no keys of the screens (Esc, Enter, Tab and the Ctrl keys that end a
// read are left out: they would leave the screen).
std::string junk(size_t count, uint64_t seed) {
    static const std::vector<std::string> pieces = {
        "a",      "Z",      "7",      " ",          " ",    "-",    "'",    ".",    "\u00e9", "\u00f1", "\u00eb",
        "\u00a0", "\u20ac", "\u6f22", "\U0001F600", "\x01", "\x02", "\x07", "\x0b", "\x1c",   "\x7f",
    };
    std::mt19937_64 random(seed);
    std::string out;
    for (size_t i = 0; i < count; ++i) out += pieces[random() % pieces.size()];
    return out;
}

// Sends what `send` sends, then waits until TKR has shown its effect: the
// screen differs from what it showed before, and TKR waits for the next key.
// Every input of this test changes the screen (a field, a box, a screen
// left); a bare Esc is taken only after the terminal's escape wait, which
// the screen shows by changing then.
void act(harness::Terminal& t, const std::string& what, const std::function<void()>& send) {
    const std::string before = t.screen_text();
    send();
    ASSERT_TRUE(
        t.wait_until([&] { return t.screen_text() != before; }, "TKR to show " + what, std::chrono::seconds(5)));
}

// Answers whatever question or message is up with N and closes screens with
// Esc, until the main menu is alone on the screen.
void back_to_main_menu(harness::Terminal& t) {
    for (int i = 0; i < 40; ++i) {
        const bool boxes = t.contains("Yes or No?") || t.contains("could not be found.");
        if (t.contains("Use the arrow keys to highlite") && !boxes && !t.contains("Lookup Files \u251c") &&
            !t.contains("Exit TKR") && !t.contains("Reports Menu \u251c"))
            return;
        if (boxes) act(t, "the answer N taken", [&] { t.type("n"); });
        else act(t, "Esc taken", [&] { t.press(Key::Esc); });
    }
    FAIL() << "no way back to the main menu (running: " << t.running() << ")\n" << t.screen_text();
}

// Saves what the screen holds: a question to add a lookup entry is answered
// Y, a message taken away, F10 pressed, a few times over.
void save_it(harness::Terminal& t) {
    for (int i = 0; i < 6; ++i) {
        if (t.contains("could not be found.")) act(t, "the answer Y taken", [&] { t.type("y"); });
        else if (t.contains("!!")) act(t, "the message taken away", [&] { t.type(" "); });
        else act(t, "F10 taken", [&] { t.press(Key::F10); });
    }
}

// Every alpha field of every row holds printable code page 437 bytes only,
// and no no-break space (0xFF), which is taken as a blank.
void expect_printable(Library& lib, const char* table) {
    for (const auto& row : lib.rows(table))
        for (const std::string& field : row)
            for (unsigned char c : field) {
                EXPECT_GE(c, 0x20) << table << ": " << field;
                EXPECT_NE(c, 0xFF) << table << ": " << field;
            }
}

// Fills the fields of the current screen with typed junk, moving on with
// Tab, then with a paste of ten thousand characters into each.
void fill_fields(harness::Terminal& t, int fields, uint64_t seed) {
    act(t, "the junk in its fields", [&] {
        for (int f = 0; f < fields; ++f) {
            t.type(junk(300, seed + f));
            t.send("\033[200~" + junk(10000, seed + 100 + f) + "\033[201~");
            t.press(Key::Tab);
        }
    });
}

TEST(BadInput, EveryEntryFieldOfTkrTakesJunkAndStoresOnlyWhatItCanHold) {
    Library lib;
    lib.add_book(1, "DUNE", 0);
    lib.add_edition(1, 1, 0, 0, 0);
    lib.add_author(1, "Herbert", "Frank");
    auto t = lib.start();

    open_books(*t);
    fill_fields(*t, 4, 1);
    save_it(*t);
    back_to_main_menu(*t);

    open_books(*t);
    find_book(*t, "dune", "DUNE");
    t->press(Key::F2);
    ASSERT_TRUE(t->wait_for(EDITION_TITLE, 6));
    fill_fields(*t, 7, 20);
    save_it(*t);
    back_to_main_menu(*t);

    open_books(*t);
    find_book(*t, "dune", "DUNE");
    t->press(Key::F3);
    ASSERT_TRUE(t->wait_for(AUTHOR_TITLE, 6));
    fill_fields(*t, 2, 40);
    save_it(*t);
    back_to_main_menu(*t);

    for (const char* item : {"1", "2", "3", "4"}) {
        t->type("3");
        ASSERT_TRUE(t->wait_for("\u2524 Lookup Files \u251c"));
        t->type(item);
        ASSERT_TRUE(t->wait_for("Enter the appropriate lookup entry", 23));
        t->type("   ");  // a field of blanks saves nothing
        t->press(Key::F10);
        ASSERT_TRUE(t->wait_for("Unable to save without entry!!"));
        t->type(" ");
        fill_fields(*t, 1, 60);
        save_it(*t);
        back_to_main_menu(*t);
    }
    ASSERT_TRUE(t->running());
    tk_test::exit_to_dos(*t);
    for (const char* table : {"BOOKHDR", "BOOKDET", "BOOKAUTH", "CATLKP", "PUBLKP", "COVLKP", "LOCLKP"})
        expect_printable(lib, table);
    // The junk did reach the tables.
    EXPECT_GT(lib.rows("CATLKP").size() + lib.rows("LOCLKP").size(), 0u);
    // Nothing that TKR stored keeps it from starting again.
    auto again = lib.start();
    tk_test::exit_to_dos(*again);
}

}  // namespace
