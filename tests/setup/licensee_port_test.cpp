// The licensee editor and the port selection menu, end to end: what reaches
// the settings row and the title line, and what leaves them alone.
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "setup_fixture.h"
#include "support/pxlib_reader.h"
#include "tables/catalogue_tables.h"
#include "tables/installation.h"
#include "tables/redo_log.h"

namespace {

using harness::Key;
using setup_test::DataDirectory;
using setup_test::EDITOR_FIELD_COL;
using setup_test::EDITOR_FIELD_ROW;
namespace ct = tables::catalogue_tables;

constexpr int LICENSEE_FIELD = ct::SETUP_LICENSEE - 1;  // index in a row of rows()
constexpr int PRNPORT_FIELD = ct::SETUP_PRNPORT - 1;
const std::string BLANK_FIELD(30, ' ');

// A settings row that differs from the built-in one in every used field kind.
void store_settings(const DataDirectory& d, const char* licensee) {
    d.with_engine([&] {
        tables::installation::SettingsTable st;
        tables::installation::Settings s{};
        ASSERT_EQ(tables::installation::prepare_settings_table(&st, &s), tables::OK);
        std::strcpy(s.licensee, licensee);
        for (int i = 0; i < ct::COUNTER_COUNT; ++i) s.counters[i] = 10 + i;
        s.prnport = 2;
        EXPECT_EQ(tables::goto_record(st.table, 1), tables::OK);
        EXPECT_EQ(tables::installation::put_settings(st.record, st.fields, s), tables::OK);
        ASSERT_EQ(tables::update_record(st.table, st.record), tables::OK);
    });
}

::testing::AssertionResult open_editor(harness::Terminal& t) {
    t.type("2");
    if (auto r = t.wait_for("Licensee Name:", EDITOR_FIELD_ROW, 6); !r) return r;
    if (auto r = t.wait_for("Licensee Name", 4); !r) return r;
    return t.wait_for("<ESC> Exit without changes <F9> Clear <F10> Save", setup_test::HELP_ROW_0 + 1);
}

::testing::AssertionResult field_shows(harness::Terminal& t, const std::string& text) {
    std::string shown = text + std::string(30 - text.size(), ' ');
    return t.wait_until([&] { return t.text_at(EDITOR_FIELD_ROW, EDITOR_FIELD_COL, 30) == shown; },
                        "the field showing \"" + text + "\"");
}

// Each way out of the editor, from a stored "Old Name": what the settings row
// then holds, and the title line shows it, its last character in column 77.
TEST(LicenseeEditor, EachWayOutStoresTheNameOrLeavesTheRowAsItWas) {
    using setup_test::BUILT_IN_LICENSEE;
    auto clear = [](harness::Terminal& t) {
        t.press(Key::F9);
        ASSERT_TRUE(field_shows(t, ""));
    };
    struct Case {
        const char* what;
        std::function<void(harness::Terminal&)> keys;  // in the open editor, until it closes
        const char* stored;
    };
    const Case cases[] = {
        {"a name typed into the last position ends the read",
         [&](harness::Terminal& t) {
             clear(t);
             t.type("Bartholomew Q. Fitzgerald-Wolf");
         },
         "Bartholomew Q. Fitzgerald-Wolf"},
        {"Enter saves the name without its trailing blanks",
         [&](harness::Terminal& t) {
             clear(t);
             t.type("Ann Smith   ");
             t.press(Key::Enter);
         },
         "Ann Smith"},
        {"F10 saves",
         [&](harness::Terminal& t) {
             clear(t);
             t.type("Ann Smith");
             t.press(Key::F10);
         },
         "Ann Smith"},
        {"F5 puts the built-in name, Enter saves it",
         [](harness::Terminal& t) {
             t.press(Key::F5);
             ASSERT_TRUE(field_shows(t, BUILT_IN_LICENSEE));
             t.press(Key::Enter);
         },
         BUILT_IN_LICENSEE},
        {"an empty name is refused with a beep and the editor stays; Esc then leaves at once",
         [&](harness::Terminal& t) {
             clear(t);
             const int bells = t.bells();
             t.press(Key::F10);
             ASSERT_TRUE(t.wait_for("Unable to save without Licensee Name!!", 12));
             EXPECT_GT(t.bells(), bells);
             t.type(" ");
             ASSERT_TRUE(t.wait_gone("Unable to save without Licensee Name!!"));
             ASSERT_TRUE(t.wait_for("Licensee Name:", EDITOR_FIELD_ROW, 6));
             t.press(Key::Esc);
         },
         "Old Name"},
        {"Esc blanks a shown name, a second Esc leaves without saving",
         [](harness::Terminal& t) {
             // The editor: double frame and title joins in EDT_FG, the field in DTA_FG_H.
             EXPECT_EQ(t.cell(4, 2).cp437, 0xC9);
             EXPECT_EQ(t.cell(4, 2).attribute(), 0x1E);
             EXPECT_EQ(t.cell(4, 23).cp437, 0xB5);
             EXPECT_EQ(t.cell(4, 39).cp437, 0xC6);
             EXPECT_EQ(t.cell(8, 60).cp437, 0xBC);
             EXPECT_EQ(t.cell(EDITOR_FIELD_ROW, 6).attribute(), 0x1E);
             EXPECT_EQ(t.cell(EDITOR_FIELD_ROW, EDITOR_FIELD_COL).attribute(), 0x3E);
             t.press(Key::Esc);
             ASSERT_TRUE(field_shows(t, ""));
             EXPECT_TRUE(t.contains("Licensee Name:"));
             t.press(Key::Esc);
         },
         "Old Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataDirectory d;
        store_settings(d, "Old Name");
        auto before = d.rows("SETUP");
        auto t = d.start();
        ASSERT_TRUE(setup_test::at_main_menu(*t));
        ASSERT_TRUE(open_editor(*t));
        ASSERT_TRUE(field_shows(*t, "Old Name"));
        c.keys(*t);
        ASSERT_TRUE(t->wait_gone("Licensee Name:"));
        const int length = static_cast<int>(std::strlen(c.stored));
        ASSERT_TRUE(t->wait_for(c.stored, 0, 78 - length));
        EXPECT_EQ(t->text_at(0, 0, 78 - length), " Tomekeeper Setup, V 2.0" + std::string(54 - length, ' '));
        EXPECT_EQ(t->text_at(0, 78, 2), "  ");
        ASSERT_TRUE(setup_test::at_main_menu(*t));
        ASSERT_TRUE(setup_test::exit_to_dos(*t));
        before[0][LICENSEE_FIELD] = c.stored;
        EXPECT_EQ(d.rows("SETUP"), before);
    }
}

// Leaving by Esc keeps the edit in the program for the next opening in the
// same run; the row keeps the stored name.
TEST(LicenseeEditor, AnEditLeftByEscIsWhatTheEditorShowsWhenOpenedAgain) {
    DataDirectory d;
    store_settings(d, "Old Name");
    const auto before = d.rows("SETUP");
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    ASSERT_TRUE(open_editor(*t));
    ASSERT_TRUE(field_shows(*t, "Old Name"));
    t->press(Key::Esc);
    ASSERT_TRUE(field_shows(*t, ""));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Licensee Name:"));
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_EQ(t->text_at(0, 70, 8), "Old Name");
    ASSERT_TRUE(open_editor(*t));
    ASSERT_TRUE(field_shows(*t, ""));
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_gone("Licensee Name:"));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
    EXPECT_EQ(d.rows("SETUP"), before);
}

// A save or a port choice that the engine refuses is said, not passed over as
// stored; the row keeps its stored values.
TEST(SettingsRow, ARefusedLicenseeSaveOrPortChoiceIsReportedAndTheRowKeepsItsValues) {
    DataDirectory d;
    store_settings(d, "Old Name");
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    // A directory where the engine writes its log: every change now fails.
    const std::filesystem::path log = std::filesystem::path(d.path()) / tables::kRedoLogName;
    std::filesystem::create_directory(log);
    ASSERT_TRUE(open_editor(*t));
    t->press(Key::F9);
    t->type("New Name");
    t->press(Key::Enter);
    ASSERT_TRUE(t->wait_for("Unable to save licensee name, check database", 12));
    t->type(" ");
    ASSERT_TRUE(t->wait_gone("Licensee Name:"));
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_EQ(t->text_at(0, 70, 8), "Old Name");
    // The stored row, read beside the running program.
    tk_test::PxlibTable stored = tk_test::read_with_pxlib(d.path() + "/SETUP.DB");
    ASSERT_TRUE(stored.ok) << stored.error;
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.rows[0][LICENSEE_FIELD], "Old Name");
    t->type("3");
    ASSERT_TRUE(t->wait_for("Port Selection"));
    const int bells = t->bells();
    t->type("4");
    ASSERT_TRUE(t->wait_for("Unable to save printer port, check database", 12));
    EXPECT_GT(t->bells(), bells);
    t->type(" ");
    ASSERT_TRUE(t->wait_gone("Port Selection"));
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    // The refused changes are gone for good: a later change and the exit do not
    // write it after all.
    std::filesystem::remove(log);
    t->type("3");
    ASSERT_TRUE(t->wait_for("Port Selection"));
    t->type("5");
    ASSERT_TRUE(t->wait_gone("Port Selection"));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
    const auto after = d.rows("SETUP");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][LICENSEE_FIELD], "Old Name");
    EXPECT_EQ(after[0][PRNPORT_FIELD], "5");
}

TEST(PortSelection, AChosenPortIsStoredAloneAndEscChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(harness::Terminal&)> keys;
        const char* stored;
    };
    const Case cases[] = {
        {"5. Use LPT5:", [](harness::Terminal& t) { t.type("5"); }, "5"},
        {"3. Use LPT3: by arrows and Enter",
         [](harness::Terminal& t) {
             t.press(Key::Down, 2);
             t.press(Key::Enter);
         },
         "3"},
        {"Esc", [](harness::Terminal& t) { t.press(Key::Esc); }, "2"},
        {"6. Return to Menu", [](harness::Terminal& t) { t.type("6"); }, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataDirectory d;
        store_settings(d, "Old Name");
        auto before = d.rows("SETUP");
        auto t = d.start();
        ASSERT_TRUE(setup_test::at_main_menu(*t));
        t->type("3");
        ASSERT_TRUE(t->wait_for("Port Selection", 6));
        ASSERT_TRUE(t->wait_for("Send all reports to LPT1:, the system's default printer", setup_test::HELP_ROW_0 + 2));
        c.keys(*t);
        ASSERT_TRUE(t->wait_gone("Port Selection"));
        ASSERT_TRUE(setup_test::at_main_menu(*t));
        ASSERT_TRUE(setup_test::exit_to_dos(*t));
        before[0][PRNPORT_FIELD] = c.stored;
        EXPECT_EQ(d.rows("SETUP"), before);
    }
}

}  // namespace

namespace {

// A paste into the licensee field fills it and saves nothing; keys still
// waiting when install ends are discarded, so that none reaches the shell
// that started it.
TEST(LicenseeEditor, APasteSavesNothingAndNoInputOutlivesTheProgram) {
    DataDirectory d;
    store_settings(d, "Old Name");
    harness::Options options;
    options.directory = d.path();
    options.args = {"-c", "\"$0\" -; IFS= read -r -t 1 line; echo \"LEFT[$line]\"", TK_BIN "/install"};
    harness::Terminal t("/bin/bash", options);
    ASSERT_TRUE(setup_test::at_main_menu(t));
    ASSERT_TRUE(open_editor(t));
    t.send("\033[200~Evil Name\recho pwned\r4\r1\r\033[201~");
    ASSERT_TRUE(t.wait_for("Evil Name echo pwned 4 1", EDITOR_FIELD_ROW, EDITOR_FIELD_COL));
    t.press(Key::Esc);  // blanks the field
    ASSERT_TRUE(field_shows(t, ""));
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_gone("Licensee Name:"));
    t.type("4");
    ASSERT_TRUE(t.wait_for("Exit TKR"));
    t.send("1echo pwned\r");  // the exit, and a command typed after it
    ASSERT_TRUE(t.wait_for("LEFT[]"));
    EXPECT_EQ(t.raw_output().find("pwned\r\n"), std::string::npos);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(d.rows("SETUP")[0][LICENSEE_FIELD], "Old Name");
}

}  // namespace

namespace {

// Junk typed fast and pasted into the licensee field: what is saved fits the
// field, holds printable code page 437 characters only (a no-break space is a
// blank), and the title line shows it.
TEST(LicenseeEditor, JunkTypedAndPastedIsCutToTheFieldAndStaysPrintable) {
    DataDirectory d;
    store_settings(d, "Old Name");
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    ASSERT_TRUE(open_editor(*t));
    t->press(Key::F9);
    std::string junk;
    const char* pieces[] = {"a", "\u00e9", "\u00a0", "\u20ac", "\x01", "\x7f", "Z", " ", "\U0001F600"};
    for (int i = 0; i < 3000; ++i) junk += pieces[(i * 7 + i / 3) % 9];
    t->send("\033[200~" + junk + junk + junk + "\033[201~");
    t->press(Key::F10);
    ASSERT_TRUE(t->wait_gone("Licensee Name:"));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
    const std::string saved = d.rows("SETUP")[0][LICENSEE_FIELD];
    EXPECT_FALSE(saved.empty());
    EXPECT_LE(saved.size(), 30u);
    for (unsigned char c : saved) {
        EXPECT_GE(c, 0x20) << saved;
        EXPECT_NE(c, 0xFF) << saved;
    }
}

}  // namespace
