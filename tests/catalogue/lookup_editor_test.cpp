// The lookup file editor, run in the pseudo-terminal on TKR.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "startup_library.h"
#include "support/pxlib_reader.h"
#include "support/version7_layout.h"
#include "tables/redo_log.h"

namespace {

using harness::Key;
using tk_test::Library;
using Rows = std::vector<std::pair<std::string, int32_t>>;

constexpr int FIELD_ROW = 10;  // inner row 1 of the editor (rows 8 to 12)

struct Kind {
    const char* item;  // in the lookup files menu
    const char* label;
    const char* table;
    int counter;      // index in the settings' counters
    int left, right;  // the window's columns
};
constexpr Kind CATEGORY{"1", "Category", "CATLKP", 1, 19, 61};
constexpr Kind PUBLISHER{"2", "Publisher", "PUBLKP", 2, 11, 69};
constexpr Kind COVER_TYPE{"3", "Cover Type", "COVLKP", 3, 18, 62};
constexpr Kind LOCATION{"4", "Location", "LOCLKP", 4, 17, 63};

std::string prompt(const Kind& k) { return std::string(k.label) + ":"; }
int field_col(const Kind& k) { return k.left + 1 + static_cast<int>(std::string(k.label).size()) + 4; }

// From the main menu into the kind's editor.
void open_editor(harness::Terminal& t, const Kind& k) {
    t.type("3");
    ASSERT_TRUE(t.wait_for("\u2524 Lookup Files \u251c"));
    t.type(k.item);
    ASSERT_TRUE(t.wait_for(prompt(k), FIELD_ROW));
}

std::string field_text(harness::Terminal& t, const Kind& k, int length) {
    return t.text_at(FIELD_ROW, field_col(k), length);
}

// Waits for the message, then answers it with a key.
void answer(harness::Terminal& t, const std::string& message, const char* key = " ") {
    ASSERT_TRUE(t.wait_for(message));
    t.type(key);
    ASSERT_TRUE(t.wait_gone(message));
}

// The field shows the text (and blanks after it up to length).
void expect_field(harness::Terminal& t, const Kind& k, const std::string& text, int length = 10) {
    std::string expected = text + std::string(length - text.size(), ' ');
    EXPECT_TRUE(t.wait_until([&] { return field_text(t, k, length) == expected; }, "field shows \"" + text + "\""))
        << t.screen_text();
}

// Esc (twice when the field holds text) closes the editor, Esc the menu, and
// the program ends.
void close_and_exit(harness::Terminal& t, const Kind& k) {
    if (field_text(t, k, 20).find_first_not_of(' ') != std::string::npos) {
        t.press(Key::Esc);
        expect_field(t, k, "");
        ASSERT_TRUE(t.contains(prompt(k)));
    }
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_gone(prompt(k)));
    ASSERT_TRUE(t.wait_for("\u2524 Lookup Files \u251c"));
    t.press(Key::Esc);
    ASSERT_TRUE(t.wait_gone("\u2524 Lookup Files \u251c"));
    tk_test::exit_to_dos(t);
}

TEST(LookupEditor, EachKindHasItsWindowAndHelp) {
    Library lib;
    auto t = lib.start();
    for (const Kind& k : {CATEGORY, PUBLISHER, COVER_TYPE, LOCATION}) {
        SCOPED_TRACE(k.label);
        open_editor(*t, k);
        EXPECT_EQ(t->cell(8, k.left).cp437, 0xC9);
        EXPECT_EQ(t->cell(12, k.right).cp437, 0xBC);
        EXPECT_TRUE(t->wait_for(k.label, 8));
        EXPECT_TRUE(t->wait_for("<F6> Delete <F9> Clear <F10> Save <PGUP,PGDN> Select Entry", 22));
        EXPECT_TRUE(t->wait_for("Enter the appropriate lookup entry", 23));
        t->press(Key::Esc);
        ASSERT_TRUE(t->wait_gone(prompt(k)));
        ASSERT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", 21));
        t->press(Key::Esc);
        ASSERT_TRUE(t->wait_gone("\u2524 Lookup Files \u251c"));
    }
    tk_test::exit_to_dos(*t);
}

// A new entry is capitalised and takes the next code; the same description
// again is refused and leaves the counter alone.
TEST(LookupEditor, SaveHandsOutTheNextCodeOnce) {
    Library lib;
    lib.change_settings([](auto& s) { s.counters[PUBLISHER.counter] = 6; });
    auto t = lib.start();
    open_editor(*t, PUBLISHER);
    t->type("history");
    t->press(Key::F10);
    expect_field(*t, PUBLISHER, "");
    t->type("history");
    t->press(Key::F10);
    answer(*t, "Unable to save record, check database");
    expect_field(*t, PUBLISHER, "History");
    t->press(Key::F9);
    expect_field(*t, PUBLISHER, "");
    t->press(Key::F10);
    answer(*t, "Unable to save without entry!!");
    close_and_exit(*t, PUBLISHER);
    EXPECT_EQ(lib.lookups("PUBLKP"), (Rows{{"History", 7}}));
    EXPECT_EQ(lib.settings().counters[PUBLISHER.counter], 7);
}

// While the user pauses after a save, the engine checkpoints: it syncs the
// files it wrote and starts its log afresh, with a new header.
TEST(LookupEditor, APauseAfterASaveLetsTheEngineCheckpoint) {
    Library lib;
    auto t = lib.start();
    open_editor(*t, CATEGORY);
    t->type("history");
    expect_field(*t, CATEGORY, "history");
    t->press(Key::F10);
    expect_field(*t, CATEGORY, "");
    const std::string log = lib.path(tables::kRedoLogName);
    const std::string header = tk_test::read_file(log).substr(0, 32);
    ASSERT_EQ(header.size(), 32u);
    EXPECT_TRUE(t->wait_until([&] { return tk_test::read_file(log).substr(0, 32) != header; }, "the log started afresh",
                              std::chrono::seconds(10)));
    close_and_exit(*t, CATEGORY);
    EXPECT_EQ(lib.lookups("CATLKP"), (Rows{{"History", 1}}));
}

TEST(LookupEditor, CodesStopAt900000) {
    struct Case {
        int32_t counter;
        Rows stored;
        int32_t counter_after;
    } cases[] = {
        {899999, {{"Last", 900000}}, 900000},
        {900000, {}, 900000},
        {2147483647, {}, 2147483647},  // no wrap round to a negative code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        Library lib;
        lib.change_settings([&](auto& s) { s.counters[CATEGORY.counter] = c.counter; });
        auto t = lib.start();
        open_editor(*t, CATEGORY);
        t->type("last");
        t->press(Key::F10);
        if (c.stored.empty()) answer(*t, "Too many entries on file!!!");
        expect_field(*t, CATEGORY, c.stored.empty() ? "Last" : "");
        close_and_exit(*t, CATEGORY);
        EXPECT_EQ(lib.lookups("CATLKP"), c.stored);
        EXPECT_EQ(lib.settings().counters[CATEGORY.counter], c.counter_after);
    }
}

// A Find that fails keeps the loaded entry: F10 renames it under its own code,
// F6 deletes it.
TEST(LookupEditor, FailedFindKeepsTheLoadedEntry) {
    Library lib;
    lib.add_lookup("CATLKP", "Art", 1);
    lib.add_lookup("CATLKP", "History", 2);
    lib.change_settings([](auto& s) { s.counters[CATEGORY.counter] = 2; });
    auto t = lib.start();
    open_editor(*t, CATEGORY);

    t->press(Key::PgDn);
    expect_field(*t, CATEGORY, "Art");
    t->type("zoology");
    t->press(Key::F5);
    answer(*t, "Unable to find a matching entry!!");
    expect_field(*t, CATEGORY, "Zoology");
    t->press(Key::F10);
    expect_field(*t, CATEGORY, "");

    t->press(Key::PgDn);
    expect_field(*t, CATEGORY, "History");
    t->type("qq");
    t->press(Key::F5);
    answer(*t, "Unable to find a matching entry!!");
    t->press(Key::F6);
    answer(*t, "Delete this entry,", "y");
    expect_field(*t, CATEGORY, "");
    close_and_exit(*t, CATEGORY);
    EXPECT_EQ(lib.lookups("CATLKP"), (Rows{{"Zoology", 1}}));
    EXPECT_EQ(lib.settings().counters[CATEGORY.counter], 2);
}

// Two entries that share a code (left so by an older version after a crash):
// the loaded one is renamed and deleted, never the other.
TEST(LookupEditor, TheLoadedEntryIsTheOneChangedWhenCodesAreShared) {
    Library lib;
    lib.add_lookup("CATLKP", "Art", 5);
    lib.add_lookup("CATLKP", "Zoo", 5);
    lib.add_lookup("CATLKP", "Music", 6);
    lib.change_settings([](auto& s) { s.counters[CATEGORY.counter] = 6; });
    auto t = lib.start();
    open_editor(*t, CATEGORY);
    t->press(Key::PgUp);
    expect_field(*t, CATEGORY, "Zoo");
    t->press(Key::End);
    t->type("logy");
    t->press(Key::F10);
    expect_field(*t, CATEGORY, "");
    t->press(Key::PgDn);
    expect_field(*t, CATEGORY, "Art");
    t->press(Key::PgDn);
    t->press(Key::PgDn);
    expect_field(*t, CATEGORY, "Zoology");
    t->press(Key::F6);
    answer(*t, "Delete this entry,", "y");
    expect_field(*t, CATEGORY, "");
    close_and_exit(*t, CATEGORY);
    EXPECT_EQ(lib.lookups("CATLKP"), (Rows{{"Art", 5}, {"Music", 6}}));
}

// An entry that a book or an edition uses is not deleted; an unused one is.
TEST(LookupEditor, DeleteRefusesEntriesInUse) {
    struct Case {
        Kind kind;
        bool by_book;
    } cases[] = {{CATEGORY, true}, {PUBLISHER, false}, {COVER_TYPE, false}, {LOCATION, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.label);
        Library lib;
        lib.add_lookup(c.kind.table, "Used", 1);
        lib.add_lookup(c.kind.table, "Free", 2);
        if (c.by_book) {
            lib.add_book(1, "A BOOK", 1);
        } else {
            lib.add_book(1, "A BOOK", 0);
            auto uses = [&](const char* table) { return c.kind.table == std::string(table) ? 1 : 2; };
            lib.add_edition(1, 1, uses("PUBLKP"), uses("COVLKP"), uses("LOCLKP"));
        }
        auto t = lib.start();
        open_editor(*t, c.kind);

        t->press(Key::F6);
        answer(*t, "Delete this entry,", "y");
        answer(*t, "Must have an entry on screen to delete!!");

        t->type("used");
        t->press(Key::F5);
        expect_field(*t, c.kind, "Used");
        t->press(Key::F6);
        answer(*t, "Delete this entry,", "n");
        t->press(Key::F6);
        answer(*t, "Delete this entry,", "Y");
        answer(*t, "Unable to delete this entry as it is currently in use");
        expect_field(*t, c.kind, "Used");

        t->press(Key::PgUp);  // from Used, the entry before it
        expect_field(*t, c.kind, "Free");
        t->press(Key::F6);
        answer(*t, "Delete this entry,", "y");
        expect_field(*t, c.kind, "");
        close_and_exit(*t, c.kind);
        EXPECT_EQ(lib.lookups(c.kind.table), (Rows{{"Used", 1}}));
    }
}

TEST(LookupEditor, PagingStopsAtBothEnds) {
    Library lib;
    lib.add_lookup("CATLKP", "Art", 1);
    lib.add_lookup("CATLKP", "History", 2);
    auto t = lib.start();

    open_editor(*t, COVER_TYPE);  // empty
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    close_and_exit(*t, COVER_TYPE);

    t = lib.start();
    open_editor(*t, CATEGORY);
    t->press(Key::PgUp);  // nothing loaded: the last entry
    expect_field(*t, CATEGORY, "History");
    t->press(Key::PgDn);
    answer(*t, "Last Record!!!");
    t->press(Key::PgUp);
    expect_field(*t, CATEGORY, "Art");
    t->press(Key::PgUp);
    answer(*t, "First Record!!!");
    expect_field(*t, CATEGORY, "Art");
    t->press(Key::F9);  // nothing loaded again: the first entry
    expect_field(*t, CATEGORY, "");
    t->press(Key::PgDn);
    expect_field(*t, CATEGORY, "Art");
    close_and_exit(*t, CATEGORY);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::set<std::string> table_files(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("TOMEKEEP.", 0) != 0 && n.find('.') != std::string::npos) names.insert(n);  // not the printer
    }
    return names;
}

// Every table's rows as pxlib reads them, by file name.
std::map<std::string, std::vector<std::vector<std::string>>> all_rows(const std::string& dir) {
    std::map<std::string, std::vector<std::vector<std::string>>> rows;
    for (const std::string& n : table_files(dir))
        if (n.size() > 3 && n.substr(n.size() - 3) == ".db") {
            const tk_test::PxlibTable read = tk_test::read_with_pxlib(dir + "/" + n);
            EXPECT_TRUE(read.ok) << n << ": " << read.error;
            rows[n] = read.rows;
        }
    return rows;
}

// A catalogue copied from a system that keeps file names in lower case:
// TKR opens it and the lookup editor changes it, and the installation run
// on it keeps every row; no file is added, lost or renamed.
TEST(LookupEditor, ACatalogueWithLowerCaseFileNamesIsChangedAndInstalledKeepingEveryRowAndName) {
    Library lib;
    lib.add_lookup("CATLKP", "Fantasy", 1);
    lib.change_settings([](auto& s) { s.counters[CATEGORY.counter] = 1; });
    lib.add_book(1, "DUNE", 1);
    lib.add_edition(1, 1, 0, 0, 0);
    lib.add_author(1, "Herbert", "Frank");
    for (const std::string& n : table_files(lib.directory())) {
        std::string lower = n;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::rename(lib.path(n), lib.path(lower));
    }
    const std::set<std::string> names = table_files(lib.directory());
    ASSERT_EQ(names.count("bookhdr.x02"), 1u);
    ASSERT_EQ(names.count("setup.db"), 1u);

    auto t = lib.start();
    open_editor(*t, CATEGORY);
    t->type("history");
    t->press(Key::F10);
    expect_field(*t, CATEGORY, "");
    close_and_exit(*t, CATEGORY);
    t.reset();
    EXPECT_EQ(table_files(lib.directory()), names);
    EXPECT_EQ(lib.lookups("CATLKP"), (Rows{{"Fantasy", 1}, {"History", 2}}));
    const auto rows = all_rows(lib.directory());
    EXPECT_EQ(rows.at("catlkp.db").size(), 2u);
    EXPECT_EQ(rows.at("bookhdr.db").size(), 1u);

    const auto [code, printed] = tk_test::run_installation(lib.directory());
    EXPECT_EQ(code, 0) << printed;
    EXPECT_EQ(table_files(lib.directory()), names);
    EXPECT_EQ(all_rows(lib.directory()), rows);
    auto again = lib.start();
    tk_test::exit_to_dos(*again);
    EXPECT_EQ(lib.lookups("CATLKP"), (Rows{{"Fantasy", 1}, {"History", 2}}));
}

}  // namespace

namespace {

// A catalogue whose tables are in the layout of 7.x (their headers keep the
// table's name in 261 bytes, their field names further on): TKR shows its
// categories and stores a new one, and every file stays 7.x.
TEST(LookupEditor, ACatalogueInTheLayoutOfVersion7ShowsItsCategoriesAndStoresANewOne) {
    Library lib;
    lib.add_lookup("CATLKP", "Fantasy", 1);
    lib.change_settings([](auto& s) { s.counters[CATEGORY.counter] = 1; });
    std::string error;
    ASSERT_TRUE(tk_test::rewrite_directory_as_version7(lib.directory(), &error)) << error;
    const std::set<std::string> names = table_files(lib.directory());

    auto t = lib.start();
    open_editor(*t, CATEGORY);
    t->press(Key::PgDn);
    expect_field(*t, CATEGORY, "Fantasy");
    t->press(Key::F9);
    expect_field(*t, CATEGORY, "");
    t->type("history");
    expect_field(*t, CATEGORY, "history");
    t->press(Key::F10);
    expect_field(*t, CATEGORY, "");
    EXPECT_FALSE(t->contains("Unable to save record, check database"));
    close_and_exit(*t, CATEGORY);
    t.reset();

    EXPECT_EQ(table_files(lib.directory()), names);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        EXPECT_EQ(tk_test::read_file(lib.path(n))[0x39], 12);
        const tk_test::PxlibTable read = tk_test::read_with_pxlib(lib.path(n));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.version, 70);
    }
    EXPECT_EQ(lib.rows("CATLKP"), (std::vector<std::vector<std::string>>{{"Fantasy", "1"}, {"History", "2"}}));
    EXPECT_EQ(lib.settings().counters[CATEGORY.counter], 2);
}

}  // namespace
