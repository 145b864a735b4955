// The installation steps on a fresh data directory: the settings table and the
// seven catalogue tables with their keys, created, re-keyed and mended.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/formatted.h"
#include "support/pxlib_reader.h"
#include "support/temp_dir.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/fault_file_system.h"
#include "tables/file_system.h"
#include "tables/installation.h"

namespace fs = std::filesystem;
namespace ct = tables::catalogue_tables;
namespace inst = tables::installation;
using namespace tables;

namespace {

class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(init_engine_at(dir_.path()), OK); }
    void TearDown() override { unexamined(exit_engine()); }  // the test may have stopped it

    std::vector<int> install(inst::InstallResult* result = nullptr) {
        std::vector<int> codes;
        inst::InstallResult r = inst::install_data_files([&](int code) { codes.push_back(code); });
        if (result) *result = r;
        else EXPECT_EQ(r.code, OK) << r.label;
        return codes;
    }

    // Upper-cased names of the files in the data directory.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            std::string n = e.path().filename().string();
            for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            names.insert(n);
        }
        return names;
    }

    long rows(const ct::TableDef& def, int index_field = 0) {
        TableHandle t;
        EXPECT_EQ(open_table(def.name, &t, index_field, 0), OK) << def.name << " on " << index_field;
        long n = -1;
        EXPECT_EQ(record_count(t, &n), OK);
        EXPECT_EQ(close_table(t), OK);
        return n;
    }

    // Stores a row whose every field derives from `seed` (numbers seed, texts
    // "R<seed>"); `seed` keeps the keys of the rows apart.
    ErrorCode add_row(const ct::TableDef& def, int seed, bool append = false) {
        TableHandle t;
        RecordHandle r;
        if (ErrorCode e = open_table(def.name, &t, 0, 0)) return e;
        EXPECT_EQ(open_record_buffer(t, &r), OK);
        for (int f = 1; f <= def.field_count; ++f) {
            const char* type = def.types[f - 1];
            EXPECT_EQ(type[0] == 'A'   ? put_alpha(r, f, tk_test::formatted("R%d", seed).c_str())
                      : type[0] == 'S' ? put_short(r, f, static_cast<int16_t>(seed))
                                       : put_long(r, f, seed),
                      OK);
        }
        ErrorCode e = append ? append_record(t, r) : insert_record(t, r);
        EXPECT_EQ(close_record_buffer(r), OK);
        EXPECT_EQ(close_table(t), OK);
        return e;
    }

    tk_test::TempDir dir_;
};

std::vector<int> all_codes(bool with_create) {
    std::vector<int> codes{ct::HELP_EXAMINING};
    for (const ct::TableDef* def : ct::INSTALLED_TABLES) {
        if (with_create) codes.push_back(def->create_help);
        codes.push_back(def->keys_help);
    }
    codes.push_back(ct::HELP_DONE);
    return codes;
}

std::string ext(char letter, int field) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%c%02X", letter, field);
    return buf;
}

// Every file of the seven tables as pxlib reads it: the data file with the
// table's fields and `rows` rows, the indexes readable, each secondary index
// with one entry a row.
void expect_pxlib_reads(const tk_test::TempDir& dir, size_t rows) {
    for (const ct::TableDef* def : ct::INSTALLED_TABLES) {
        SCOPED_TRACE(def->name);
        const std::string base = dir.file(def->name);
        const auto db = tk_test::read_with_pxlib(base + ".DB");
        ASSERT_TRUE(db.ok) << db.error;
        EXPECT_EQ(db.names, std::vector<std::string>(def->names, def->names + def->field_count));
        EXPECT_EQ(db.types, std::vector<std::string>(def->types, def->types + def->field_count));
        EXPECT_EQ(db.rows.size(), rows);
        const auto px = tk_test::read_with_pxlib(base + ".PX");
        EXPECT_TRUE(px.ok) << px.error;
        for (int i = 0; i < def->secondary_count; ++i) {
            const auto x = tk_test::read_with_pxlib(base + ext('X', def->secondary[i]));
            EXPECT_TRUE(x.ok) << x.error;
            EXPECT_EQ(x.rows.size(), rows);
            const auto y = tk_test::read_with_pxlib(base + ext('Y', def->secondary[i]));
            EXPECT_TRUE(y.ok) << y.error;
        }
    }
}

TEST_F(InstallationTest, EmptyDirectoryGetsSevenKeyedIndexedTables) {
    EXPECT_EQ(install(), all_codes(true));

    const std::set<std::string> present = files();
    for (const ct::TableDef* def : ct::INSTALLED_TABLES) {
        SCOPED_TRACE(def->name);
        const std::string n = def->name;
        EXPECT_TRUE(present.count(n + ".DB"));
        EXPECT_TRUE(present.count(n + ".PX"));
        for (int i = 0; i < def->secondary_count; ++i) {
            EXPECT_TRUE(present.count(n + ext('X', def->secondary[i])));
            EXPECT_TRUE(present.count(n + ext('Y', def->secondary[i])));
            EXPECT_EQ(rows(*def, def->secondary[i]), 0);
        }

        TableHandle t;
        ASSERT_EQ(open_table(n, &t, 0, 0), OK);
        int count = 0;
        EXPECT_EQ(field_count(t, &count), OK);
        ASSERT_EQ(count, def->field_count);
        for (int f = 1; f <= count; ++f) {
            std::string name, type;
            EXPECT_EQ(field_name(t, f, &name), OK);
            EXPECT_EQ(field_type(t, f, &type), OK);
            EXPECT_EQ(name, def->names[f - 1]);
            EXPECT_EQ(type, def->types[f - 1]);
        }
        long r = -1;
        EXPECT_EQ(record_count(t, &r), OK);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(close_table(t), OK);
    }
    expect_pxlib_reads(dir_, 0);
    // The settings table is no part of this step.
    bool setup = true;
    EXPECT_EQ(table_exists("SETUP", &setup), OK);
    EXPECT_FALSE(setup);
}

TEST_F(InstallationTest, SecondRunCreatesNothingAndKeepsRows) {
    install();
    for (const ct::TableDef* def : ct::INSTALLED_TABLES)
        for (int seed : {3, 1, 2}) ASSERT_EQ(add_row(*def, seed), OK) << def->name;

    EXPECT_EQ(install(), all_codes(false));
    for (const ct::TableDef* def : ct::INSTALLED_TABLES) {
        SCOPED_TRACE(def->name);
        EXPECT_EQ(rows(*def), 3);
        for (int i = 0; i < def->secondary_count; ++i) EXPECT_EQ(rows(*def, def->secondary[i]), 3);
        // The rebuilt primary key still refuses a duplicate.
        EXPECT_EQ(add_row(*def, 2), ERR_KEY_VIOLATION);
    }
    expect_pxlib_reads(dir_, 3);
}

TEST_F(InstallationTest, MissingTableIsRecreatedEmptyOthersKeepRows) {
    install();
    for (const ct::TableDef* def : ct::INSTALLED_TABLES)
        for (int seed : {1, 2}) ASSERT_EQ(add_row(*def, seed), OK);
    ASSERT_EQ(delete_table("BOOKAUTH"), OK);

    std::vector<int> expected = all_codes(false);
    expected.insert(expected.begin() + 3, ct::BOOKAUTH.create_help);  // 9, 21, 22, then 13, 23
    EXPECT_EQ(install(), expected);
    for (const ct::TableDef* def : ct::INSTALLED_TABLES)
        EXPECT_EQ(rows(*def), def == &ct::BOOKAUTH ? 0 : 2) << def->name;
}

TEST_F(InstallationTest, DuplicateDescriptionInUnkeyedLookupStopsWithItsName) {
    install();
    ASSERT_EQ(drop_key("CATLKP", 0), OK);
    ASSERT_EQ(add_row(ct::CATLKP, 1, true), OK);
    ASSERT_EQ(add_row(ct::CATLKP, 1, true), OK);

    inst::InstallResult result;
    std::vector<int> codes = install(&result);
    EXPECT_EQ(result.label, "CATLKP");
    EXPECT_EQ(result.code, ERR_KEY_VIOLATION);
    EXPECT_EQ(codes.back(), ct::CATLKP.keys_help);
    // The table is left as it was, and the one after it still has no key.
    EXPECT_EQ(rows(ct::CATLKP), 2);
    TableHandle t;
    EXPECT_EQ(open_table("COVLKP", &t, 2, 0), ERR_INDEX_NOT_FOUND);
}

TEST_F(InstallationTest, BuildIndexRefusesUnknownModeAndMissingTable) {
    EXPECT_EQ(inst::build_index("BOOKHDR", 1, 1), ERR_INVALID_ARGUMENT);
    EXPECT_NE(inst::build_index("NOSUCH", KEY_PRIMARY, 1), OK);
}

// --- the settings table ---------------------------------------------------------

struct RowRead {
    inst::Settings settings;
    long rows;
    bool excess_blank;
};

RowRead read_settings_row() {
    RowRead out{};
    TableHandle t;
    RecordHandle r;
    EXPECT_EQ(open_table("SETUP", &t, 0, 0), OK);
    EXPECT_EQ(open_record_buffer(t, &r), OK);
    EXPECT_EQ(record_count(t, &out.rows), OK);
    FieldHandle fields[inst::SETTINGS_FIELD_COUNT];
    EXPECT_EQ(inst::look_up_settings_fields(t, fields), OK);
    EXPECT_EQ(get_record(t, r), OK);
    EXPECT_EQ(inst::get_settings(r, fields, &out.settings), OK);
    EXPECT_EQ(is_blank(r, ct::SETUP_EXCESS, &out.excess_blank), OK);
    EXPECT_EQ(close_record_buffer(r), OK);
    EXPECT_EQ(close_table(t), OK);
    return out;
}

bool same(const inst::Settings& a, const inst::Settings& b) {
    return std::strcmp(a.licensee, b.licensee) == 0 && std::memcmp(a.counters, b.counters, sizeof a.counters) == 0 &&
           std::memcmp(a.colours, b.colours, sizeof a.colours) == 0 && a.prnport == b.prnport;
}

TEST_F(InstallationTest, NewSettingsTableGetsTheBuiltInRow) {
    inst::SettingsTable st;
    inst::Settings s;
    ASSERT_EQ(inst::prepare_settings_table(&st, &s), OK);
    EXPECT_TRUE(same(s, inst::builtin_settings()));
    EXPECT_STREQ(s.licensee, "Unregistered Collector");
    EXPECT_EQ(s.colours[0], 0x1F);
    EXPECT_EQ(s.colours[7], 0x1A);
    EXPECT_EQ(s.prnport, 1);

    RowRead row = read_settings_row();
    EXPECT_EQ(row.rows, 1);
    EXPECT_TRUE(same(row.settings, s));
    EXPECT_TRUE(row.excess_blank);
    EXPECT_TRUE(files().count("SETUP.DB"));
}

TEST_F(InstallationTest, ExistingSettingsRowIsReadNotReplaced) {
    inst::SettingsTable st;
    inst::Settings s;
    ASSERT_EQ(inst::prepare_settings_table(&st, &s), OK);
    inst::Settings mine = s;
    std::strcpy(mine.licensee, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // 30 characters
    for (int i = 0; i < ct::COUNTER_COUNT; ++i) mine.counters[i] = 100000 + i;
    for (int i = 0; i < ct::COLOUR_COUNT; ++i) mine.colours[i] = static_cast<int16_t>(0x40 + i);
    mine.prnport = 4;
    EXPECT_EQ(inst::put_settings(st.record, st.fields, mine), OK);
    ASSERT_EQ(update_record(st.table, st.record), OK);
    EXPECT_EQ(exit_engine(), OK);

    ASSERT_EQ(init_engine_at(dir_.path()), OK);
    inst::Settings again;
    ASSERT_EQ(inst::prepare_settings_table(&st, &again), OK);
    EXPECT_TRUE(same(again, mine));
    EXPECT_EQ(read_settings_row().rows, 1);
}

TEST_F(InstallationTest, EmptySettingsTableIsGivenTheBuiltInRow) {
    ASSERT_EQ(inst::create_settings_table(), OK);
    inst::SettingsTable st;
    inst::Settings s;
    ASSERT_EQ(inst::prepare_settings_table(&st, &s), OK);
    EXPECT_TRUE(same(s, inst::builtin_settings()));
    RowRead row = read_settings_row();
    EXPECT_EQ(row.rows, 1);
    EXPECT_TRUE(same(row.settings, inst::builtin_settings()));
}

// A settings row that cannot be stored is a stop, never a SETUP without its
// row taken for one with it: on a disk that fails at each call of the step
// in turn, either the step stops or the next start finds the built-in row.
TEST(SettingsTableOnAFailingDisk, EitherStopsOrLeavesTheBuiltInRow) {
    for (long n = 1;; ++n) {
        SCOPED_TRACE("the disk fails at call " + std::to_string(n));
        tk_test::TempDir dir;
        tk_test::FaultFileSystem disk(dir.path());
        use_file_system(&disk);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        disk.arm(n, tk_test::Fault::Error);
        inst::SettingsTable st;
        inst::Settings s;
        const ErrorCode prepared = inst::prepare_settings_table(&st, &s);
        const bool hit = disk.hit();
        disk.arm();
        unexamined(exit_engine());  // what it left is for the next start to show
        use_file_system(nullptr);
        if (!hit) break;
        if (prepared != OK) continue;
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const RowRead row = read_settings_row();
        EXPECT_EQ(row.rows, 1);
        EXPECT_TRUE(same(row.settings, inst::builtin_settings()));
        ASSERT_EQ(exit_engine(), OK);
    }
}

// What the catalogue reads at start-up: the row when there is one; an empty
// table leaves the built-in values (colours among them) instead of blanks.
TEST_F(InstallationTest, ReadingTheSettingsRowOfAnEmptyTableLeavesTheValuesAsTheyWere) {
    ASSERT_EQ(inst::create_settings_table(), OK);
    inst::SettingsTable st;
    ASSERT_EQ(open_table("SETUP", &st.table, 0, 0), OK);
    ASSERT_EQ(open_record_buffer(st.table, &st.record), OK);
    EXPECT_EQ(inst::look_up_settings_fields(st.table, st.fields), OK);
    inst::Settings s = inst::builtin_settings();
    EXPECT_EQ(inst::read_settings_row(st, &s), ERR_EMPTY_TABLE);
    EXPECT_TRUE(same(s, inst::builtin_settings()));

    inst::Settings mine = inst::builtin_settings();
    std::strcpy(mine.licensee, "Reader");
    mine.colours[3] = 0x4E;
    EXPECT_EQ(inst::put_settings(st.record, st.fields, mine), OK);
    ASSERT_EQ(append_record(st.table, st.record), OK);
    EXPECT_EQ(inst::read_settings_row(st, &s), OK);
    EXPECT_TRUE(same(s, mine));
}

}  // namespace
