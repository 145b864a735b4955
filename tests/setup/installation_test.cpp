// "1. Install Data Files" end to end: the seven tables as pxlib reads them, a
// reinstall that keeps every row, a missing table made again, the stop on a
// key violation, and the progress lines as the screen shows them.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/desktop.h"
#include "app/messages.h"
#include "setup_fixture.h"
#include "support/pxlib_reader.h"
#include "tables/installation.h"

namespace {

using setup_test::DataDirectory;

struct TableShape {
    std::string name;
    std::vector<std::string> fields;
    std::vector<std::string> types;
    int key_fields;
    std::vector<int> secondary;
};

const std::vector<TableShape> CATALOGUE_TABLES = {
    {"BOOKHDR", {"BOOK_CODE", "TITLE", "ISBN", "CAT_CODE", "COMMENT"}, {"N", "A51", "A26", "N", "A66"}, 1, {2, 4}},
    {"BOOKDET",
     {"BOOKCODE", "EDITION", "COPYRIGHT", "PUB_CODE", "COV_CODE", "COV_PRICE", "LOC_CODE", "NUM_COPYS"},
     {"N", "N", "A9", "N", "N", "A9", "N", "N"},
     2,
     {4, 5, 7}},
    {"BOOKAUTH", {"BOOK_CODE", "AUTH_LAST", "AUTH_FRST"}, {"N", "A31", "A31"}, 3, {}},
    {"PUBLKP", {"PUB_DESC", "LKP_CODE"}, {"A41", "N"}, 1, {2}},
    {"LOCLKP", {"LOC_DESC", "LKP_CODE"}, {"A31", "N"}, 1, {2}},
    {"CATLKP", {"CAT_DESC", "LKP_CODE"}, {"A26", "N"}, 1, {2}},
    {"COVLKP", {"COV_DESC", "LKP_CODE"}, {"A26", "N"}, 1, {2}},
};

std::string index_suffix(const char* kind, int field) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%s%02X", kind, field);
    return suffix;
}

// The table's files as pxlib reads them: its fields, its primary key and
// maintained secondary indexes, and no index files beyond those.
void expect_keyed_table(const DataDirectory& d, const TableShape& shape) {
    SCOPED_TRACE(shape.name);
    const std::string base = d.path() + "/" + shape.name;
    tk_test::PxlibTable db = tk_test::read_with_pxlib(base + ".DB");
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.names, shape.fields);
    EXPECT_EQ(db.types, shape.types);
    EXPECT_EQ(db.file_type, 0);  // a keyed table
    tk_test::PxlibTable px = tk_test::read_with_pxlib(base + ".PX");
    ASSERT_TRUE(px.ok) << px.error;
    std::vector<std::string> key_types(shape.types.begin(), shape.types.begin() + shape.key_fields);
    EXPECT_EQ(px.types, key_types);
    for (int field : shape.secondary) {
        tk_test::PxlibTable x = tk_test::read_with_pxlib(base + index_suffix("X", field));
        ASSERT_TRUE(x.ok) << field << ": " << x.error;
        ASSERT_FALSE(x.types.empty());
        EXPECT_EQ(x.types[0], shape.types[field - 1]) << field;
        tk_test::PxlibTable y = tk_test::read_with_pxlib(base + index_suffix("Y", field));
        EXPECT_TRUE(y.ok) << field << ": " << y.error;
    }
    for (int field = 1; field <= static_cast<int>(shape.fields.size()); ++field) {
        bool indexed = std::find(shape.secondary.begin(), shape.secondary.end(), field) != shape.secondary.end();
        EXPECT_EQ(d.has_file(shape.name + index_suffix("X", field)), indexed) << field;
    }
}

using Rows = std::vector<std::vector<std::string>>;

// One row in each catalogue table, written through the engine.
void add_a_row_to_each_table(const DataDirectory& d) {
    const std::vector<std::pair<const char*, std::vector<const char*>>> rows = {
        {"BOOKHDR", {"1", "A TALE OF TWO CITIES", "0-14-143960-4", "1", "Penguin Classics"}},
        {"BOOKDET", {"1", "8", "1859", "1", "1", "12.50", "1", "2"}},
        {"BOOKAUTH", {"1", "Dickens", "Charles"}},
        {"PUBLKP", {"Penguin", "1"}},
        {"LOCLKP", {"Study", "1"}},
        {"CATLKP", {"Fiction", "1"}},
        {"COVLKP", {"Paperback", "1"}},
    };
    d.with_engine([&] {
        for (const auto& [name, values] : rows) {
            tables::TableHandle t = 0;
            tables::RecordHandle r = 0;
            ASSERT_EQ(tables::open_table(name, &t, 0, 0), tables::OK) << name;
            ASSERT_EQ(tables::open_record_buffer(t, &r), tables::OK);
            for (int f = 1; f <= static_cast<int>(values.size()); ++f) {
                std::string type;
                EXPECT_EQ(tables::field_type(t, f, &type), tables::OK);
                EXPECT_EQ(type == "N" ? tables::put_long(r, f, std::stoi(values[f - 1]))
                                      : tables::put_alpha(r, f, values[f - 1]),
                          tables::OK);
            }
            ASSERT_EQ(tables::insert_record(t, r), tables::OK) << name;
        }
    });
}

// The steps a data directory gets before the program runs on it.
void install_with_the_steps(const DataDirectory& d) {
    d.with_engine([] {
        tables::installation::SettingsTable st;
        tables::installation::Settings s{};
        ASSERT_EQ(tables::installation::prepare_settings_table(&st, &s), tables::OK);
        ASSERT_EQ(tables::installation::install_data_files([](int) {}).code, tables::OK);
    });
}

// "1. Install Data Files" in a run of the program; it ends by "Exit to DOS".
void run_install(const DataDirectory& d) {
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    t->type("1");
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));
}

TEST(InstallDataFiles, AFirstRunMakesSettingsThenTheSevenEmptyKeyedTables) {
    DataDirectory d;
    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    EXPECT_TRUE(d.has_file("SETUP.DB"));
    EXPECT_FALSE(d.has_file("BOOKHDR.DB"));
    t->type("1");
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    ASSERT_TRUE(setup_test::exit_to_dos(*t));

    tk_test::PxlibTable setup = tk_test::read_with_pxlib(d.path() + "/SETUP.DB");
    ASSERT_TRUE(setup.ok) << setup.error;
    EXPECT_EQ(setup.file_type, 2);  // no key
    EXPECT_EQ(setup.types, (std::vector<std::string>{"N", "N", "N", "N", "N", "A31", "S", "S", "S", "S", "S", "S", "S",
                                                     "S", "S", "A31"}));
    ASSERT_EQ(setup.rows.size(), 1u);
    const std::vector<std::string>& row = setup.rows[0];
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 5), std::vector<std::string>(5, "0"));
    EXPECT_EQ(std::vector<std::string>(row.begin() + 6, row.end()),
              (std::vector<std::string>{"31", "47", "14", "30", "62", "31", "30", "26", "1", ""}));
    EXPECT_FALSE(d.has_file("SETUP.PX"));

    for (const TableShape& shape : CATALOGUE_TABLES) {
        expect_keyed_table(d, shape);
        EXPECT_TRUE(d.rows(shape.name).empty()) << shape.name;
    }
}

TEST(InstallDataFiles, ARunOnAnInstalledCatalogueKeepsEveryRowAndRemakesOnlyAMissingTable) {
    for (const char* missing : {"", "BOOKAUTH"}) {
        SCOPED_TRACE(std::string("missing: ") + missing);
        DataDirectory d;
        install_with_the_steps(d);
        add_a_row_to_each_table(d);
        std::vector<Rows> before;
        for (const TableShape& shape : CATALOGUE_TABLES) before.push_back(d.rows(shape.name));
        const Rows settings = d.rows("SETUP");
        if (*missing) {
            d.with_engine([&] { ASSERT_EQ(tables::delete_table(missing), tables::OK); });
            ASSERT_FALSE(d.has_file(std::string(missing) + ".DB"));
        }

        run_install(d);

        for (size_t i = 0; i < CATALOGUE_TABLES.size(); ++i) {
            const TableShape& shape = CATALOGUE_TABLES[i];
            expect_keyed_table(d, shape);
            if (shape.name == missing) EXPECT_TRUE(d.rows(shape.name).empty());
            else EXPECT_EQ(d.rows(shape.name), before[i]) << shape.name;
        }
        EXPECT_EQ(d.rows("SETUP"), settings);
    }
}

TEST(InstallDataFiles, ALookupTableWithoutItsKeyHoldingADuplicateStopsTheProgram) {
    DataDirectory d;
    install_with_the_steps(d);
    d.with_engine([] {
        ASSERT_EQ(tables::drop_key("CATLKP", 0), tables::OK);
        tables::TableHandle t = 0;
        tables::RecordHandle r = 0;
        ASSERT_EQ(tables::open_table("CATLKP", &t, 0, 0), tables::OK);
        ASSERT_EQ(tables::open_record_buffer(t, &r), tables::OK);
        for (int32_t code : {1, 2}) {
            EXPECT_EQ(tables::put_alpha(r, 1, "Fiction"), tables::OK);
            EXPECT_EQ(tables::put_long(r, 2, code), tables::OK);
            ASSERT_EQ(tables::append_record(t, r), tables::OK);
        }
    });

    auto t = d.start();
    ASSERT_TRUE(setup_test::at_main_menu(*t));
    t->type("1");
    ASSERT_TRUE(t->wait_exit());
    EXPECT_EQ(t->exit_code(), 1);
    // What to mend, then the fatal line whole.
    EXPECT_EQ(t->printed_after_restore(),
              "CATLKP: the same key stands in more than one row: \"Fiction\" in 2 rows. Mend those rows "
              "(change or delete all but one of each) and install again.\n\nCATLKP: Key violation\n\n");
    // The shell's screen is back, with the message on it.
    EXPECT_TRUE(t->contains("CATLKP: Key violation"));
    EXPECT_FALSE(t->contains("Main Menu"));
    EXPECT_EQ(d.rows("CATLKP").size(), 2u);
}

// A stop on a file the engine blames says which file and why before the
// fatal line, as TKR does on the same files.
TEST(InstallDataFiles, AStopOnADamagedOrDoubledFileNamesTheFileBeforeTheFatalLine) {
    struct Case {
        const char* what;
        std::function<void(const DataDirectory&)> damage;
        std::vector<std::string> named;  // in what comes before the fatal line
        const char* fatal;
    } cases[] = {
        {"a second BOOKDET.DB but for case",
         [](const DataDirectory& d) { std::filesystem::copy_file(d.path() + "/BOOKDET.DB", d.path() + "/bookdet.db"); },
         {"BOOKDET.DB", "bookdet.db", ": the same name but for case; keep one of them"},
         "\n\nTBLCRT1: Two files have the same name but for case\n\n"},
        {"a truncated BOOKDET.DB",
         [](const DataDirectory& d) {
             const std::string db = d.path() + "/BOOKDET.DB";
             std::filesystem::resize_file(db, std::filesystem::file_size(db) / 2 + 40);
         },
         {"BOOKDET.DB: damaged"},
         "\n\nBOOKDET: Table file is damaged\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataDirectory d;
        install_with_the_steps(d);
        add_a_row_to_each_table(d);
        c.damage(d);
        auto t = d.start();
        ASSERT_TRUE(setup_test::at_main_menu(*t));
        t->type("1");
        ASSERT_TRUE(t->wait_exit());
        EXPECT_EQ(t->exit_code(), 1);
        const std::string printed = t->printed_after_restore();
        const size_t fatal = printed.rfind(c.fatal);
        ASSERT_NE(fatal, std::string::npos) << printed;
        EXPECT_EQ(fatal + std::string(c.fatal).size(), printed.size()) << printed;
        for (const std::string& name : c.named)
            EXPECT_NE(printed.substr(0, fatal).find(name), std::string::npos) << name << " in " << printed;
    }
}

// The progress lines row 1 of the message window shows during one
// "1. Install Data Files" of the real program, in the order they came, each
// once per showing; half-drawn states of the row are passed over.
std::vector<std::string> messages_of_a_run(const DataDirectory& d, const std::vector<std::string>& known) {
    auto t = d.start();
    EXPECT_TRUE(setup_test::at_main_menu(*t));
    t->watch_row(setup_test::HELP_ROW_0 + 1);
    t->type("1");
    const auto& history = t->row_history();
    EXPECT_TRUE(t->wait_until(
        [&] {
            auto first = std::find_if(history.begin(), history.end(), [&](const std::string& line) {
                return line.find(known.front()) != std::string::npos;
            });
            return first != history.end() && history.back().find(known.back()) != std::string::npos;
        },
        "the installation's progress lines, then the menu help again"));
    std::vector<std::string> shown;
    for (const std::string& line : history) {
        for (const std::string& message : known) {
            if (line.find(message) == std::string::npos) continue;
            if (shown.empty() ? message == known.front() : shown.back() != message) shown.push_back(message);
        }
    }
    EXPECT_TRUE(setup_test::exit_to_dos(*t));
    return shown;
}

TEST(InstallDataFiles, ProgressMessagesComeInTheirOrderAndOnlyCreationsThatHappen) {
    const std::string examining = "Examining disk for old information...";
    const std::string menu = "press the number next to the desired option.";
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"Creating Book Header Information file...", "Creating Book Header Index files..."},
        {"Creating Book Edition Information file...", "Creating Book Edition Index files..."},
        {"Creating Book Author Information file...", "Creating Book Author Index file..."},
        {"Creating Publisher Lookup file...", "Creating Publisher Index file..."},
        {"Creating Location Lookup file...", "Creating Location Index file..."},
        {"Creating Category Lookup file...", "Creating Category Index file..."},
        {"Creating Cover Type Lookup file...", "Creating Cover Type Index file..."},
    };
    auto expected = [&](auto created) {
        std::vector<std::string> out{examining};
        for (size_t i = 0; i < steps.size(); ++i) {
            if (created(i)) out.push_back(steps[i].first);
            out.push_back(steps[i].second);
        }
        out.push_back(menu);
        return out;
    };
    const std::vector<std::string> known = expected([](size_t) { return true; });

    DataDirectory d;
    EXPECT_EQ(messages_of_a_run(d, known), known);
    EXPECT_EQ(messages_of_a_run(d, known), expected([](size_t) { return false; }));
    d.with_engine([] { ASSERT_EQ(tables::delete_table("BOOKAUTH"), tables::OK); });
    EXPECT_EQ(messages_of_a_run(d, known), expected([](size_t i) { return i == 2; }));
}

}  // namespace
