// install's start-up: the About box or none, the title line and main menu, and
// the settings row it creates, completes or reads.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>

#include <gtest/gtest.h>

#include "setup_fixture.h"
#include "support/distinct_colours.h"
#include "tables/catalogue_tables.h"
#include "tables/installation.h"
#include "tables/table_test_util.h"

namespace {

using setup_test::DataDirectory;
namespace ct = tables::catalogue_tables;

// The built-in settings row: counters 0, the default licensee, the eight
// colours, LPT1:, EXCESS blank.
const std::vector<std::string> BUILT_IN_ROW = {"0",  "0",      "0",  "0",  "0",  setup_test::BUILT_IN_LICENSEE,
                                               "31", "47",     "14", "30", "62", "31",
                                               "30", "26",  // 0x1F 0x2F 0x0E 0x1E 0x3E 0x1F 0x1E 0x1A
                                               "1",  "<blank>"};

TEST(SetupStartUp, WithAnArgumentGoesFromTheShadedScreenStraightToTheMainMenu) {
    DataDirectory d;
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_EQ(t->raw_output().find("Press Any Key"), std::string::npos);
    EXPECT_EQ(t->text_at(0, 0, 24), " Tomekeeper Setup, V 2.0");
    const std::string licensee = setup_test::BUILT_IN_LICENSEE;
    EXPECT_EQ(t->text_at(0, 78 - static_cast<int>(licensee.size()), static_cast<int>(licensee.size())), licensee);
    EXPECT_EQ(t->cell(0, 78).attribute(), 0x70);
    EXPECT_EQ(t->cell(1, 0).cp437, 0xB0);  // the shade below the title line
    EXPECT_TRUE(t->contains("Main Menu"));
    EXPECT_TRUE(t->contains("Message(s)"));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
    EXPECT_EQ(d.rows("SETUP"), std::vector<std::vector<std::string>>{BUILT_IN_ROW});
}

// The catalogue's options are arguments like any other to the setup program.
TEST(SetupStartUp, HelpAndVersionSkipTheAboutBoxAsAnyArgumentDoes) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        DataDirectory d;
        harness::Options options;
        options.directory = d.path();
        options.args = {option};
        harness::Terminal t(TK_BIN "/install", options);
        ASSERT_TRUE(setup_test::at_main_menu(t));
        EXPECT_EQ(t.raw_output().find("Press Any Key"), std::string::npos);
        ASSERT_TRUE(setup_test::exit_to_dos(t));
    }
}

// NO_COLOR: no colour anywhere; the highlighted item stays apart from the
// others by reverse video, underline or bold.
TEST(SetupStartUp, NoColourDrawsWithoutColourAndKeepsTheHighlightApart) {
    DataDirectory d;
    harness::Options options;
    options.directory = d.path();
    options.args = {"-"};
    options.env = {{"NO_COLOR", "1"}};
    harness::Terminal t(TK_BIN "/install", options);
    ASSERT_TRUE(setup_test::at_main_menu(t));
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) ASSERT_EQ(t.cell(row, col).attribute(), 0x07) << row << ", " << col;
    auto form = [&](int row) {
        const harness::Cell c = t.cell(row, setup_test::MENU_ITEM_COL);
        return std::tuple(c.reverse, c.underline, c.bold);
    };
    EXPECT_NE(form(setup_test::MENU_ITEM_ROW), form(setup_test::MENU_ITEM_ROW + 1));
    ASSERT_TRUE(setup_test::exit_to_dos(t));
}

TEST(SetupStartUp, WithoutArgumentsTheAboutBoxComesFirstAndWaitsForAKey) {
    DataDirectory d;
    auto t = d.start(true);
    ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
    EXPECT_FALSE(t->contains("Install Data Files"));
    t->type("x");
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_FALSE(t->contains("Press Any Key To Continue"));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
}

TEST(SetupStartUp, AStoredSettingsRowGivesTheLicenseeAndColours) {
    DataDirectory d;
    const char* name = "Bartholomew Q. Fitzgerald-Wolf";  // 30 characters
    d.with_engine([&] {
        tables::installation::SettingsTable st;
        tables::installation::Settings s{};
        ASSERT_EQ(tables::installation::prepare_settings_table(&st, &s), tables::OK);
        std::strcpy(s.licensee, name);
        s.colours[0] = 0x4F;  // MNU_FG: bright white on red
        s.prnport = 3;
        s.counters[0] = 12;
        EXPECT_EQ(tables::goto_record(st.table, 1), tables::OK);
        EXPECT_EQ(tables::installation::put_settings(st.record, st.fields, s), tables::OK);
        ASSERT_EQ(tables::update_record(st.table, st.record), tables::OK);
    });
    const auto stored = d.rows("SETUP");

    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_EQ(t->text_at(0, 48, 30), name);
    // The second item is not highlighted: it shows MNU_FG.
    EXPECT_EQ(t->cell(setup_test::MENU_ITEM_ROW + 1, setup_test::MENU_ITEM_COL).attribute(), 0x4F);
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
    EXPECT_EQ(d.rows("SETUP"), stored);
}

TEST(SetupStartUp, ASettingsTableWithoutItsRowIsGivenTheBuiltInRow) {
    DataDirectory d;
    d.with_engine([] { ASSERT_EQ(tables::installation::create_settings_table(), tables::OK); });
    ASSERT_TRUE(d.rows("SETUP").empty());

    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_TRUE(t->contains(setup_test::BUILT_IN_LICENSEE));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
    EXPECT_EQ(d.rows("SETUP"), std::vector<std::vector<std::string>>{BUILT_IN_ROW});
}

// A value of the settings row that cannot be read keeps its built-in value,
// as in TKR: a licensee of 31 characters does not fit the 31-byte buffer,
// and a settings table without the colour fields has none to give.
TEST(SetupStartUp, ASettingThatCannotBeReadKeepsItsBuiltInValue) {
    const std::string long_name(31, 'L');
    struct Case {
        const char* what;
        int field_count;  // the leading fields of SETUP the table has
        std::string licensee;
        std::string shown;  // the title line's licensee
    };
    const Case cases[] = {
        {"a licensee of 31 characters", 16, long_name, setup_test::BUILT_IN_LICENSEE},
        {"no colour fields", ct::SETUP_LICENSEE, "Ann Smith", "Ann Smith"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataDirectory d;
        d.with_engine([&] {
            ASSERT_EQ(tables::create_table("SETUP", c.field_count, ct::SETUP.names, ct::SETUP.types), tables::OK);
            tables::TableHandle t = 0;
            tables::RecordHandle r = 0;
            ASSERT_EQ(tables::open_table("SETUP", &t, 0, 0), tables::OK);
            ASSERT_EQ(tables::open_record_buffer(t, &r), tables::OK);
            // The fields the table lacks are neither found nor put.
            tables::FieldHandle fields[tables::installation::SETTINGS_FIELD_COUNT] = {};
            tables::unexamined(tables::installation::look_up_settings_fields(t, fields));
            tables::unexamined(tables::installation::put_settings(r, fields, tables::installation::builtin_settings()));
            ASSERT_EQ(tables::put_alpha(r, ct::SETUP_LICENSEE, c.licensee.c_str()), tables::OK);
            ASSERT_EQ(tables::append_record(t, r), tables::OK);
        });
        auto t = d.start();
        ASSERT_TRUE(setup_test::at_main_menu(*t));
        const int length = static_cast<int>(c.shown.size());
        EXPECT_EQ(t->text_at(0, 78 - length, length), c.shown);
        EXPECT_TRUE(
            t->attributes_are({{"main menu frame", 12, 51, 0x1F},
                               {"main menu highlight", setup_test::MENU_ITEM_ROW, setup_test::MENU_ITEM_COL, 0x0E},
                               {"message frame", 24, 78, 0x1F},
                               {"item help", setup_test::HELP_ROW_0 + 2, 20, 0x1A}}));
        ASSERT_TRUE(setup_test::exit_to_dos(*t));
    }
}

TEST(SetupStartUp, AnEngineThatCannotStartStopsWithStartup) {
    DataDirectory d;
    auto first = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*first));
    // The first program holds the directory.
    auto second = d.start();
    ASSERT_TRUE(second->wait_exit());
    EXPECT_EQ(second->exit_code(), 1);
    EXPECT_EQ(second->printed_after_restore(),
              "\n\nStartup: " + tables::error_text(tables::ERR_DIRECTORY_IN_USE) + "\n\n");
    ASSERT_TRUE(setup_test::exit_to_dos(*first));
}

TEST(SetupStartUp, AStartThatAFileStopsNamesTheFileAndTheReason) {
    DataDirectory d;
    std::filesystem::create_directory(d.path() + "/TOMEKEEP.LCK");
    auto t = d.start();
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->exit_code(), 1);
    EXPECT_EQ(t->printed_after_restore(),
              "TOMEKEEP.LCK: Is a directory\n\nStartup: " + tables::error_text(tables::ERR_IO) + "\n\n");
}

void set_licensee(const char* name) {
    tables::installation::SettingsTable st;
    tables::installation::Settings s{};
    EXPECT_EQ(tables::installation::prepare_settings_table(&st, &s), tables::OK);
    EXPECT_EQ(tables::put_alpha(st.record, st.fields[ct::SETUP_LICENSEE - 1], name), tables::OK);
    EXPECT_EQ(tables::update_record(st.table, st.record), tables::OK);
}

// After a crash left its log, a backup copied over SETUP.DB: the start
// does not replay the log onto it and says so in a message box.
TEST(SetupStartUp, ABackupRestoredAfterACrashIsNotRolledBackAndTheStartSaysSo) {
    DataDirectory d;
    d.with_engine([] { set_licensee("From The Backup"); });
    std::filesystem::copy_file(d.path() + "/SETUP.DB", d.path() + "/backup");
    d.with_engine([] { set_licensee("After The Backup"); });
    ASSERT_EQ(tk_test::crash_during(d.path(), tables::CommitStage::DataWritten, [] { set_licensee("Crashed"); }), 42);
    std::filesystem::copy_file(d.path() + "/backup", d.path() + "/SETUP.DB",
                               std::filesystem::copy_options::overwrite_existing);
    auto t = d.start();
    ASSERT_TRUE(t->wait_for("SETUP: changed since the crash, not rolled back (see TOMEKEEP.OLD)"));
    t->type("x");
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_TRUE(t->contains("From The Backup"));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
}

TEST(SetupStartUp, EscInTheMainMenuOpensTheExitMenuAndEscThereGoesBack) {
    DataDirectory d;
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    t->press(harness::Key::Esc);
    ASSERT_TRUE(t->wait_for("Exit TKR"));
    ASSERT_TRUE(t->wait_for("Exit Tomekeeper Setup, and enter DOS", setup_test::HELP_ROW_0 + 2));
    t->press(harness::Key::Down);
    ASSERT_TRUE(t->wait_for("Return to the Tomekeeper Setup Main Menu", setup_test::HELP_ROW_0 + 2));
    t->press(harness::Key::Esc);
    ASSERT_TRUE(t->wait_gone("Exit TKR"));
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
    EXPECT_TRUE(t->wait_gone("Main Menu"));  // the screen is cleared
}

// Each colour setting colours its own parts of the setup screens, told apart
// by giving all eight different values.
TEST(SetupStartUp, EachColourSettingColoursItsOwnParts) {
    using namespace tk_test;  // the distinct colours by their settings' names
    DataDirectory d;
    d.with_engine([&] {
        tables::installation::SettingsTable st;
        tables::installation::Settings s{};
        ASSERT_EQ(tables::installation::prepare_settings_table(&st, &s), tables::OK);
        std::copy(std::begin(tk_test::DISTINCT_COLOURS), std::end(tk_test::DISTINCT_COLOURS), s.colours);
        EXPECT_EQ(tables::goto_record(st.table, 1), tables::OK);
        EXPECT_EQ(tables::installation::put_settings(st.record, st.fields, s), tables::OK);
        ASSERT_EQ(tables::update_record(st.table, st.record), tables::OK);
    });
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    const int help_2 = setup_test::HELP_ROW_0 + 2;
    ASSERT_TRUE(t->wait_for("Create the data files neccessary for TKR", help_2));
    EXPECT_TRUE(t->attributes_are({{"main menu frame", 12, 51, MNU_FG},
                                   {"main menu title", 5, 33, MNU_FG},
                                   {"main menu item", 8, 27, MNU_FG},
                                   {"main menu highlight", 7, 27, MNU_FG_H},
                                   {"message frame", 24, 78, PR_WIN_CLR},
                                   {"message title", 20, 35, PR_WIN_CLR},
                                   {"help row 0", setup_test::HELP_ROW_0, 3, PR_WIN_HLP},
                                   {"item help", help_2, 20, PR_WIN_EXP}}));

    t->type("3");
    ASSERT_TRUE(t->wait_for("Port Selection", 6));
    EXPECT_TRUE(t->attributes_are({{"port menu frame", 15, 50, SMN_FG},
                                   {"port menu title", 6, 33, SMN_FG},
                                   {"port menu item", 9, 32, SMN_FG},
                                   {"port menu highlight", 8, 32, MNU_FG_H}}));
    t->press(harness::Key::Esc);
    ASSERT_TRUE(t->wait_gone("Port Selection"));

    t->type("2");
    ASSERT_TRUE(t->wait_for("Licensee Name:", setup_test::EDITOR_FIELD_ROW, 6));
    EXPECT_TRUE(
        t->attributes_are({{"editor frame", 8, 60, EDT_FG},
                           {"editor title", 4, 26, EDT_FG},
                           {"editor prompt", setup_test::EDITOR_FIELD_ROW, 6, EDT_FG},
                           {"editor field", setup_test::EDITOR_FIELD_ROW, setup_test::EDITOR_FIELD_COL, DTA_FG_H},
                           {"field help", help_2, 10, PR_WIN_EXP}}));
    t->press(harness::Key::F9);
    t->press(harness::Key::Esc);
    ASSERT_TRUE(t->wait_gone("Licensee Name:"));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
}

}  // namespace
