// TKR's start-up and exit, run in the pseudo-terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "startup_library.h"
#include "support/pxlib_reader.h"
#include "support/read_only_mount.h"
#include "tables/table_test_util.h"

namespace {

using harness::Key;
using tk_test::Library;

TEST(Startup, MissingTableStopsBeforeAnyMenu) {
    for (const char* table : {"SETUP", "BOOKDET", "COVLKP"}) {
        SCOPED_TRACE(table);
        Library lib;
        lib.remove_table(table);
        auto t = lib.start({}, false);
        ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        std::string printed = t->printed_after_restore();
        EXPECT_NE(printed.find("Unable to find file, run INSTALL"), std::string::npos) << printed;
        EXPECT_NE(printed.find(std::string("\n\n") + table + ": Could not find file\n\n"), std::string::npos)
            << printed;
        EXPECT_EQ(printed.find("Main Menu"), std::string::npos);
    }
}

// The stop says on its next line what makes the tables here: the setup
// program by its path in the build (a bare "install" is the system's), and
// tkr-tool by its name only when PATH finds this very one. Doing what it says
// gives a catalogue that starts.
TEST(Startup, MissingTablesAreFollowedByWhatMakesThemHere) {
    const std::string bin = std::filesystem::canonical(TK_BIN).string();
    tk_test::TempDir other;  // a tkr-tool of another build, earlier in PATH
    const std::string other_tool = other.file("tkr-tool");
    ASSERT_EQ(std::system(("printf '#!/bin/sh\\nexit 3\\n' > " + other_tool + " && chmod +x " + other_tool).c_str()),
              0);
    struct Case {
        std::string path;
        std::string tool;
    } cases[] = {
        {"/usr/bin:/bin", bin + "/tkr-tool"},
        {"/usr/bin:" + bin + ":/bin", "tkr-tool"},
        {other.path() + ":" + bin + ":/usr/bin:/bin", bin + "/tkr-tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Library lib;
        for (const char* table : {"SETUP", "BOOKHDR", "BOOKDET", "BOOKAUTH", "CATLKP", "PUBLKP", "COVLKP", "LOCLKP"})
            lib.remove_table(table);
        auto t = lib.start({{"PATH", c.path}}, false);
        ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        EXPECT_EQ(t->printed_after_restore(),
                  "Unable to find file, run INSTALL\nTo make the catalogue in this directory, run " + bin +
                      "/install and choose \"1. Install Data Files\", or run " + c.tool +
                      " init\n\nSETUP: Could not find file\n\n");
        const std::string init = "cd " + lib.directory() + " && PATH=" + c.path + " " + c.tool + " init >/dev/null";
        ASSERT_EQ(std::system(init.c_str()), 0);
        auto again = lib.start();
        tk_test::exit_to_dos(*again);
    }
}

// A catalogue table without its key would take duplicates: TKR does not
// start on it and says what mends it.
TEST(Startup, ATableThatLostItsKeyStopsBeforeAnyMenu) {
    for (const char* table : {"CATLKP", "BOOKAUTH"}) {
        SCOPED_TRACE(table);
        Library lib;
        lib.add_lookup("CATLKP", "Art", 1);
        lib.unkey(table);
        auto t = lib.start({}, false);
        ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        const std::string printed = t->printed_after_restore();
        EXPECT_NE(printed.find(std::string("\n\n") + table + ": Index not found, run INSTALL\n\n"), std::string::npos)
            << printed;
        EXPECT_EQ(printed.rfind("To make the catalogue in this directory, run ", 0), 0u) << printed;
    }
}

// A table whose fields stand elsewhere than the catalogue puts them (made or
// changed by other software) would be read and written in the wrong fields:
// TKR does not start on it, and names the table and the field.
TEST(Startup, ATableWhoseFieldsStandElsewhereStopsBeforeAnyMenu) {
    struct Case {
        const char* table;
        std::vector<const char*> fields, types;
        std::string says;
    } cases[] = {
        {"BOOKHDR",
         {"BOOK_CODE", "ISBN", "TITLE", "CAT_CODE", "COMMENT"},
         {"N", "A26", "A51", "N", "A66"},
         "TITLE is field 3 of BOOKHDR, not field 2\n\nBOOKHDR: Field not found\n\n"},
        {"LOCLKP",
         {"LKP_CODE", "LOC_DESC"},
         {"N", "A31"},
         "LOC_DESC is field 2 of LOCLKP, not field 1\n\nLOCLKP: Field not found\n\n"},
        {"BOOKAUTH",
         {"BOOK_CODE", "AUTH_LAST", "AUTH_FIRST"},
         {"N", "A31", "A31"},
         "BOOKAUTH has no field AUTH_FRST\n\nBOOKAUTH: Field not found\n\n"},
        {"SETUP",
         {"CAT_CODE", "BOOK_CODE"},
         {"N", "N"},
         "BOOK_CODE is field 2 of SETUP, not field 1\n\nSETUP: Field not found\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Library lib;
        lib.replace_table(c.table, c.fields, c.types);
        auto t = lib.start({}, false);
        ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        EXPECT_EQ(t->printed_after_restore(), c.says);
    }
}

// The licensee's last character stands in column 77; an empty one leaves the
// rest of the title line blank.
TEST(Startup, TitleLineCarriesTheLicensee) {
    struct Case {
        const char* licensee;
        int column;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 48},
        {"Jo", 76},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.licensee);
        Library lib;
        lib.change_settings([&](auto& s) { std::strcpy(s.licensee, c.licensee); });
        auto t = lib.start();
        std::string row = t->row_text(0);
        EXPECT_EQ(row.rfind(" Tomekeeper, V 2.0", 0), 0u) << row;
        if (c.column >= 0) {
            EXPECT_EQ(t->text_at(0, c.column, std::strlen(c.licensee)), c.licensee);
        }
        EXPECT_EQ(row.find_last_not_of(' '), c.column < 0 ? 17u : 77u) << row;
        EXPECT_EQ(t->cell(0, 79).attribute(), 0x70);
        tk_test::exit_to_dos(*t);
    }
}

// A port that opens, and any value outside 2..5, starts without a word; a port
// that cannot be opened says so and start-up goes on. So does a printer
// output that is neither raw nor text.
TEST(Startup, PrinterPortChoice) {
    constexpr const char* PORT = "Invalid Print Port, using LPT1:";
    constexpr const char* OUTPUT = "Invalid TOMEKEEPER_PRINTER_OUTPUT, using raw for devices, else text";
    struct Case {
        int prnport;
        const char* output;
        std::vector<const char*> boxes;
    } cases[] = {
        {0, "raw", {}},
        {1, "raw", {}},
        {9, "raw", {}},
        {2, "raw", {}},
        {4, "raw", {PORT}},
        {1, "pdf", {OUTPUT}},
        {4, "pdf", {PORT, OUTPUT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prnport) + " " + c.output);
        Library lib;
        lib.change_settings([&](auto& s) { s.prnport = static_cast<int16_t>(c.prnport); });
        auto t = lib.start({{"TOMEKEEPER_LPT2", lib.path("lpt2")},
                            {"TOMEKEEPER_LPT4", lib.path("no_such_dir/lpt4")},
                            {"TOMEKEEPER_PRINTER_OUTPUT", c.output}},
                           false);
        ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        for (const char* box : c.boxes) {
            ASSERT_TRUE(t->wait_for(box));
            EXPECT_FALSE(t->contains("Main Menu"));
            t->type(" ");
            ASSERT_TRUE(t->wait_gone(box));
        }
        ASSERT_TRUE(t->wait_for("Main Menu"));
        EXPECT_FALSE(t->contains("Invalid"));
        EXPECT_TRUE(t->contains(" Tomekeeper, V 2.0"));
        tk_test::exit_to_dos(*t);
    }
}

// Exit to DOS: help 4, a cleared screen, exit code 0, the shell's screen back.
TEST(Startup, ExitToDosGivesTheTerminalBack) {
    Library lib;
    auto t = lib.start();
    t->press(Key::Esc);
    ASSERT_TRUE(t->wait_for("Exit TKR"));
    t->type("1");
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->exit_code(), 0);
    EXPECT_EQ(t->printed_after_restore(), "");
    EXPECT_TRUE(t->cursor_visible());
    EXPECT_FALSE(t->contains("Main Menu"));
    EXPECT_FALSE(t->contains("Tomekeeper"));
    // The engine left the directory free: a second run starts.
    auto again = lib.start();
    tk_test::exit_to_dos(*again);
}

// A shutdown that cannot be done (the redo log, bound read-only in place,
// cannot be removed) is no success: the user is told as by a fatal error,
// after the terminal is given back, and the exit code is 1. The log stays
// for the next start, which goes on from it.
TEST(Startup, AShutdownThatFailsIsToldAndEndsWithExitCode1) {
    Library lib;
    lib.add_book(1, "DUNE", 0);
    {
        auto t = lib.start();
        t->type("1");
        ASSERT_TRUE(t->wait_for("Enter the title of the book, as appears on the work", 23));
        t->press(Key::PgDn);
        ASSERT_TRUE(t->wait_for("DUNE", 5, 19));
        t->press(Key::Tab);
        t->type("0441172717");
        t->press(Key::F10);  // a changed ISBN saved: the change goes through the log
        ASSERT_TRUE(t->wait_gone("DUNE"));
        tk_test::ReadOnlyFile log(lib.path("TOMEKEEP.JNL"));
        if (!log.ok()) GTEST_SKIP() << log.reason();
        t->press(Key::Esc);
        ASSERT_TRUE(t->wait_for("Main Menu"));
        t->press(Key::Esc);
        ASSERT_TRUE(t->wait_for("Exit TKR"));
        t->type("1");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        EXPECT_EQ(t->printed_after_restore(),
                  "TOMEKEEP.JNL: Device or resource busy\n\nShutdown: Disk input/output error\n\n");
        EXPECT_TRUE(t->cursor_visible());
    }
    auto again = lib.start();
    tk_test::exit_to_dos(*again);
    const auto rows = lib.rows("BOOKHDR");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "DUNE");
}

// A change of SETUP and BOOKHDR in one group, cut short after its data files
// were written.
void save_book_with_its_code() {
    tables::TableHandle setup = 0, books = 0;
    tables::RecordHandle setup_row = 0, book = 0;
    EXPECT_EQ(tables::open_table("SETUP", &setup, 0, 0), tables::OK);
    EXPECT_EQ(tables::open_record_buffer(setup, &setup_row), tables::OK);
    EXPECT_EQ(tables::open_table("BOOKHDR", &books, 0, 0), tables::OK);
    EXPECT_EQ(tables::open_record_buffer(books, &book), tables::OK);
    EXPECT_EQ(tables::begin_changes(), tables::OK);
    EXPECT_EQ(tables::first_record(setup), tables::OK);
    EXPECT_EQ(tables::get_record(setup, setup_row), tables::OK);
    EXPECT_EQ(tables::put_long(setup_row, 1, 3), tables::OK);
    EXPECT_EQ(tables::update_record(setup, setup_row), tables::OK);
    EXPECT_EQ(tables::put_long(book, 1, 3), tables::OK);
    EXPECT_EQ(tables::put_alpha(book, 2, "CRASHED"), tables::OK);
    EXPECT_EQ(tables::insert_record(books, book), tables::OK);
    EXPECT_EQ(tables::commit_changes(), tables::OK);
}

// A backup of the catalogue copied back over its files after a crash left
// its log: the start leaves both tables alone and says so. Its notice is
// longer than a message box's line; it is shown whole, in a box that stays
// on the screen.
TEST(Startup, ANoticeNamingTheTablesLeftAloneIsShownWholeInABoxOnTheScreen) {
    Library lib;
    lib.add_book(1, "BEFORE THE BACKUP", 0);
    std::vector<std::string> files;  // of the two tables, their indexes included
    for (const auto& entry : std::filesystem::directory_iterator(lib.directory())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("SETUP.") || name.starts_with("BOOKHDR.")) files.push_back(name);
    }
    for (const std::string& f : files) std::filesystem::copy_file(lib.path(f), lib.path(f + ".bak"));
    lib.add_book(2, "AFTER THE BACKUP", 0);
    lib.change_settings([](tables::installation::Settings& s) { s.counters[0] = 2; });
    ASSERT_EQ(tk_test::crash_during(lib.directory(), tables::CommitStage::DataWritten, save_book_with_its_code), 42);
    for (const std::string& f : files)
        std::filesystem::copy_file(lib.path(f + ".bak"), lib.path(f),
                                   std::filesystem::copy_options::overwrite_existing);

    auto t = lib.start({}, false);
    ASSERT_TRUE(t->wait_for("Press Any Key To Continue"));
    t->type(" ");
    ASSERT_TRUE(t->wait_for("BOOKHDR, SETUP: changed since the crash, not rolled back (see TOMEKEEP.OLD)", 12, 3));
    EXPECT_EQ(t->cell(12, 1).cp437, 0xB3);
    EXPECT_EQ(t->cell(12, 79).cp437, 0xB3);
    t->type("x");
    ASSERT_TRUE(t->wait_for("Main Menu"));
    tk_test::exit_to_dos(*t);
}

}  // namespace

// A hang-up, a kill request, an interrupt or a quit signal from outside while
// TKR waits in a menu or an entry screen: the terminal comes back, the engine
// is shut down (its lock released, so the next run starts) and what was
// saved before stays.
TEST(Startup, EndingSignalsCloseTheDataAndGiveTheTerminalBack) {
    for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signo);
        Library lib;
        auto t = lib.start();
        t->type("3");
        ASSERT_TRUE(t->wait_for("Lookup Files"));
        t->type("1");
        ASSERT_TRUE(t->wait_for("Category:"));
        t->type("history");
        t->press(Key::F10);
        ASSERT_TRUE(t->wait_until([&] { return tk_test::read_with_pxlib(lib.path("CATLKP.DB")).rows.size() == 1; },
                                  "History saved"));
        t->type("poetry");
        t->signal(signo);
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        EXPECT_TRUE(t->cursor_visible());
        EXPECT_TRUE(t->line_mode_restored());
        EXPECT_FALSE(t->contains("Category:"));
        const auto entries = lib.lookups("CATLKP");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first, "History");
        auto again = lib.start();
        tk_test::exit_to_dos(*again);
    }
}
