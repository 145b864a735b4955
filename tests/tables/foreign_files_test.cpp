// Tables in the shapes other Paradox software leaves them in, made here by
// writing a table and then giving it that shape: file names in lower or
// mixed case, a last block that ends with the file, upper index levels
// whose counts pass 32,767, an empty index. Each opens, reads back as
// pxlib reads it, and changes without losing a row or a file name.
#include <filesystem>
#include <set>

#include "support/pxlib_reader.h"
#include "support/version7_layout.h"
#include "tables/table_file.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;
using tk_test::read_with_pxlib;

namespace {

namespace fs = std::filesystem;

class ForeignFiles : public EngineTest {
protected:
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            if (n.rfind("TOMEKEEP.", 0) != 0) out.insert(n);
        }
        return out;
    }
    // Renames every file of the table: its name before the dot and after it
    // through the two functions.
    void rename_files(const std::string& table, std::string (*stem)(const std::string&),
                      std::string (*extension)(const std::string&)) {
        for (const std::string& n : names()) {
            if (n.rfind(table + ".", 0) != 0) continue;
            const std::string to = stem(table) + "." + extension(n.substr(table.size() + 1));
            fs::rename(dir.file(n), dir.file(to));
        }
    }
    void expect_pxlib_reads(const std::string& db_file, const std::string& table) {
        const auto read = read_with_pxlib(dir.file(db_file));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.rows, tk_test::engine_rows(table));
    }
    void restart() {
        ASSERT_EQ(exit_engine(), OK);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
    }
    // BOOKHDR's keys dropped and built again as the installation builds
    // them, then the engine started afresh.
    void rebuild_book_keys() {
        ASSERT_EQ(drop_key("BOOKHDR", 0), OK);
        const int key[] = {1}, title[] = {2}, cat[] = {4};
        ASSERT_EQ(add_key("BOOKHDR", 1, key, KEY_PRIMARY), OK);
        ASSERT_EQ(add_key("BOOKHDR", 1, title, KEY_SECONDARY_MAINTAINED), OK);
        ASSERT_EQ(add_key("BOOKHDR", 1, cat, KEY_SECONDARY_MAINTAINED), OK);
        restart();
    }
};

std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
std::string same(const std::string& s) { return s; }
std::string capitalised(const std::string& s) { return s.substr(0, 1) + lower(s.substr(1)); }

TEST_F(ForeignFiles, FileNamesInAnyCaseOpenChangeAndKeepTheirNames) {
    struct Case {
        const char* what;
        std::string (*stem)(const std::string&);
        std::string (*extension)(const std::string&);
        const char* db_file;
    } cases[] = {
        {"all lower case", lower, lower, "bookhdr.db"},
        {"a capital and upper-case extensions", capitalised, same, "Bookhdr.DB"},
        {"an upper-case name with lower-case extensions", same, lower, "BOOKHDR.db"},
    };
    ASSERT_EQ(exit_engine(), OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& n : names()) fs::remove(dir.file(n));
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        stopped_library(
            30, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(i % 7); });
        rename_files("BOOKHDR", c.stem, c.extension);
        const std::set<std::string> before = names();
        ASSERT_EQ(before.count(c.db_file), 1u);
        ASSERT_EQ(init_engine_at(dir.path()), OK);

        bool exists = false;
        ASSERT_EQ(table_exists("BOOKHDR", &exists), OK);
        EXPECT_TRUE(exists);
        expect_pxlib_reads(c.db_file, "BOOKHDR");
        const TableHandle by_title = open("BOOKHDR", 2);
        const RecordHandle r = buffer(by_title);
        ASSERT_EQ(add_book(by_title, r, 99, "A NEW BOOK"), OK);
        ASSERT_EQ(first_record(by_title), OK);
        EXPECT_EQ(code_of(by_title, r), 99);
        EXPECT_EQ(close_table(by_title), OK);
        EXPECT_EQ(create_table("BOOKHDR", 5, tk_test::kBookNames, tk_test::kBookTypes), ERR_TABLE_EXISTS);
        EXPECT_EQ(names(), before);

        // The installation's steps: the keys dropped and built again.
        ASSERT_NO_FATAL_FAILURE(rebuild_book_keys());
        EXPECT_EQ(names(), before);
        EXPECT_EQ(tk_test::engine_rows("BOOKHDR").size(), 31u);
        expect_pxlib_reads(c.db_file, "BOOKHDR");
        ASSERT_EQ(exit_engine(), OK);
    }
}

TEST_F(ForeignFiles, AnIndexFileMadeForATableKeepsTheCaseOfItsDataFile) {
    create_books("BOOKHDR", false);
    ASSERT_EQ(exit_engine(), OK);
    rename_files("BOOKHDR", capitalised, lower);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const int title[] = {2};
    ASSERT_EQ(add_key("BOOKHDR", 1, title, KEY_SECONDARY_MAINTAINED), OK);
    EXPECT_EQ(names(), (std::set<std::string>{"Bookhdr.db", "Bookhdr.px", "Bookhdr.x02", "Bookhdr.y02"}));
}

TEST_F(ForeignFiles, TwoFilesWhoseNamesDifferOnlyInCaseAreRefusedNamingBoth) {
    stopped_library(
        3, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(i); });
    ASSERT_TRUE(tk_test::copy_file(dir.file("BOOKHDR.DB"), dir.file("bookhdr.db")));
    const std::set<std::string> before = names();
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    bool exists = false;
    EXPECT_EQ(table_exists("BOOKHDR", &exists), ERR_NAME_CLASH);
    const std::string both = error_detail();
    EXPECT_TRUE(both.find("BOOKHDR.DB") != std::string::npos && both.find("bookhdr.db") != std::string::npos) << both;
    TableHandle t = 0;
    EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), ERR_NAME_CLASH);
    EXPECT_EQ(create_table("BOOKHDR", 5, tk_test::kBookNames, tk_test::kBookTypes), ERR_NAME_CLASH);
    EXPECT_EQ(drop_key("BOOKHDR", 0), ERR_NAME_CLASH);
    EXPECT_EQ(error_text(ERR_NAME_CLASH), "Two files have the same name but for case");
    EXPECT_EQ(names(), before);
    // an index file twice over is refused the same way
    fs::remove(dir.file("bookhdr.db"));
    ASSERT_TRUE(tk_test::copy_file(dir.file("BOOKHDR.X02"), dir.file("BookHdr.x02")));
    EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), ERR_NAME_CLASH);
    EXPECT_NE(error_detail().find("BookHdr.x02"), std::string::npos) << error_detail();
}

// A catalogue table as 7.x software leaves it (its header keeps the table's
// name in 261 bytes): it opens with its field names, takes changes and
// keys built again, and every file stays 7.x for the readers that read it.
TEST_F(ForeignFiles, ATableInTheLayoutOfVersion7OpensChangesAndKeepsItsVersion) {
    stopped_library(
        30, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(i % 7); });
    std::string error;
    ASSERT_TRUE(tk_test::rewrite_directory_as_version7(dir.path(), &error)) << error;
    const std::set<std::string> files = names();
    ASSERT_EQ(files, (std::set<std::string>{"BOOKHDR.DB", "BOOKHDR.PX", "BOOKHDR.X02", "BOOKHDR.Y02", "BOOKHDR.X04",
                                            "BOOKHDR.Y04"}));
    const auto expect_version7 = [&] {
        for (const std::string& n : files) {
            SCOPED_TRACE(n);
            EXPECT_EQ(tk_test::read_file(dir.file(n))[0x39], 12);
            const auto read = read_with_pxlib(dir.file(n));
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_EQ(read.version, 70);
        }
        const auto db = read_with_pxlib(dir.file("BOOKHDR.DB"));
        EXPECT_EQ(db.names, std::vector<std::string>(std::begin(tk_test::kBookNames), std::end(tk_test::kBookNames)));
        EXPECT_EQ(read_with_pxlib(dir.file("BOOKHDR.X02")).names,
                  (std::vector<std::string>{"TITLE", "BOOK_CODE", "Blk Num"}));
    };
    expect_version7();

    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle by_title = open("BOOKHDR", 2);
    std::string name;
    ASSERT_EQ(field_name(by_title, 2, &name), OK);
    EXPECT_EQ(name, "TITLE");
    const RecordHandle r = buffer(by_title);
    ASSERT_EQ(add_book(by_title, r, 99, "A NEW BOOK"), OK);
    ASSERT_EQ(first_record(by_title), OK);
    EXPECT_EQ(code_of(by_title, r), 99);
    ASSERT_EQ(last_record(by_title), OK);
    ASSERT_EQ(delete_record(by_title), OK);
    EXPECT_EQ(close_table(by_title), OK);
    restart();
    EXPECT_EQ(tk_test::engine_rows("BOOKHDR").size(), 30u);
    expect_pxlib_reads("BOOKHDR.DB", "BOOKHDR");
    ASSERT_EQ(exit_engine(), OK);
    expect_version7();

    // The installation's steps: the keys dropped and built again, their
    // files written afresh.
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    ASSERT_NO_FATAL_FAILURE(rebuild_book_keys());
    EXPECT_EQ(names(), files);
    EXPECT_EQ(tk_test::engine_rows("BOOKHDR").size(), 30u);
    expect_pxlib_reads("BOOKHDR.DB", "BOOKHDR");
    ASSERT_EQ(exit_engine(), OK);
    expect_version7();
}

// A table whose last block ends with the file, cut where its last record
// ends: read whole, and made whole by its next change.
TEST_F(ForeignFiles, ALastBlockCutShortAfterItsRecordsIsRead) {
    stopped_library(
        30, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(i); });
    std::vector<uint8_t> db;
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.DB"), &db), OK);
    const size_t bs = db[5] * 1024, last = px::get_u16(&db[2]) + (px::get_u16(&db[0x0C]) - 1) * bs;
    const size_t records_end = last + 6 + px::get_u16(&db[last + 4]) + px::get_u16(&db[0]);
    ASSERT_LT(records_end, db.size());
    fs::resize_file(dir.file("BOOKHDR.DB"), records_end);

    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(tk_test::engine_rows("BOOKHDR").size(), 30u);
    expect_pxlib_reads("BOOKHDR.DB", "BOOKHDR");
    const TableHandle t = open("BOOKHDR");
    ASSERT_EQ(add_book(t, buffer(t), 31, "ONE MORE"), OK);
    EXPECT_EQ(close_table(t), OK);
    restart();
    EXPECT_EQ(fs::file_size(dir.file("BOOKHDR.DB")), db.size());
    EXPECT_EQ(tk_test::engine_rows("BOOKHDR").size(), 31u);
    expect_pxlib_reads("BOOKHDR.DB", "BOOKHDR");

    // cut one byte more, its last record is not all there: refused
    ASSERT_EQ(exit_engine(), OK);
    fs::resize_file(dir.file("BOOKHDR.DB"), records_end + px::get_u16(&db[0]) - 1);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle refused = 0;
    EXPECT_EQ(open_table("BOOKHDR", &refused, 0, 0), ERR_TABLE_CORRUPT);
}

// Index entries above the lowest level count the records under them;
// another writer stores counts past 32,767 wrapped. Those counts find
// nothing: the table opens, and this engine writes them capped.
TEST_F(ForeignFiles, UpperIndexLevelCountsAbove32767AreAccepted) {
    const char* names_[] = {"CODE"};
    const char* types[] = {"N"};
    ASSERT_EQ(create_table("CODES", 1, names_, types), OK);
    const int key[] = {1};
    ASSERT_EQ(add_key("CODES", 1, key, KEY_PRIMARY), OK);
    const TableHandle t = open("CODES");
    const RecordHandle r = buffer(t);
    ASSERT_EQ(begin_changes(), OK);
    for (int i = 0; i < 50000; ++i) {
        EXPECT_EQ(put_long(r, 1, i), OK);
        ASSERT_EQ(insert_record(t, r), OK);
    }
    ASSERT_EQ(commit_changes(), OK);
    EXPECT_EQ(close_table(t), OK);
    ASSERT_EQ(exit_engine(), OK);

    std::vector<uint8_t> ix;
    ASSERT_EQ(read_whole_file(dir.file("CODES.PX"), &ix), OK);
    ASSERT_EQ(ix[0x20], 2);  // a root over two blocks of block entries
    const size_t root = px::get_u16(&ix[2]) + (px::get_u16(&ix[0x1E]) - 1) * ix[5] * 1024;
    const size_t entries = px::get_u16(&ix[root + 4]) / 14 + 1, counts_at = root + 6 + 8 + 2;
    ASSERT_EQ(entries, 2u);
    int16_t count = 0;
    ASSERT_TRUE(px::decode_short(&ix[counts_at], &count));
    EXPECT_EQ(count, 32767);  // written capped
    // as another writer stores 36,975 records (145 blocks of 255)
    px::encode_short(int16_t(uint16_t(36975)), &ix[counts_at]);
    FILE* f = fopen(dir.file("CODES.PX").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(ix.data(), 1, ix.size(), f);
    fclose(f);

    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(tk_test::engine_rows("CODES").size(), 50000u);
    // (pxlib reads the .DB; it refuses a .PX whose upper counts are not the
    // sums of the counts below, as no 16-bit count past 32,767 can be)
    expect_pxlib_reads("CODES.DB", "CODES");
    const TableHandle again = open("CODES");
    const RecordHandle r2 = buffer(again);
    EXPECT_EQ(put_long(r2, 1, 70000), OK);
    ASSERT_EQ(insert_record(again, r2), OK);
    EXPECT_EQ(close_table(again), OK);
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_EQ(read_whole_file(dir.file("CODES.PX"), &ix), OK);
    ASSERT_TRUE(px::decode_short(&ix[counts_at], &count));
    EXPECT_EQ(count, 32767);
}

TEST_F(ForeignFiles, AnEmptyIndexHasNoLevelAsParadoxWritesIt) {
    create_books("BOOKHDR", true);
    ASSERT_EQ(exit_engine(), OK);
    for (const char* file : {"BOOKHDR.PX", "BOOKHDR.Y02"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> ix;
        ASSERT_EQ(read_whole_file(dir.file(file), &ix), OK);
        EXPECT_EQ(ix[0x20], 0);                // levels
        EXPECT_EQ(px::get_u16(&ix[0x0C]), 0);  // blocks
        const auto read = read_with_pxlib(dir.file(file));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(read.rows.empty());
    }
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    ASSERT_EQ(add_book(t, r, 1, "ONLY"), OK);
    std::vector<uint8_t> ix;
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.PX"), &ix), OK);
    EXPECT_EQ(ix[0x20], 1);
    ASSERT_EQ(delete_record(t), OK);
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.PX"), &ix), OK);
    EXPECT_EQ(ix[0x20], 0);
    EXPECT_EQ(close_table(t), OK);
    restart();
    EXPECT_TRUE(tk_test::engine_rows("BOOKHDR").empty());
}

}  // namespace

namespace {

// Tables the engine cannot read at all are refused naming the file and why.
TEST_F(ForeignFiles, AnEncryptedTableOrOneOfAnUnknownVersionIsRefusedNamingTheFileAndWhy) {
    stopped_library(
        3, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(i); });
    rename_files("BOOKHDR", lower, lower);
    std::vector<uint8_t> db;
    ASSERT_EQ(read_whole_file(dir.file("bookhdr.db"), &db), OK);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        const char* says;
    } cases[] = {
        {"encrypted", 0x25, 0x12, "bookhdr.db: encrypted (it has a password)"},
        {"an unknown version", 0x39, 0x30, "bookhdr.db: version byte 48, of no Paradox version"},
        {"an unknown field type", 0x78, 0x07, "bookhdr.db: field 1 has type 0x07 of size 8, of no Paradox version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> changed = db;
        changed[c.at] = c.value;
        FILE* f = fopen(dir.file("bookhdr.db").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(changed.data(), 1, changed.size(), f);
        fclose(f);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        TableHandle t = 0;
        const ErrorCode rc = open_table("BOOKHDR", &t, 0, 0);
        EXPECT_TRUE(rc == ERR_UNSUPPORTED_TABLE || rc == ERR_UNSUPPORTED_FIELD_TYPE) << rc;
        EXPECT_EQ(error_detail().rfind(c.says, 0), 0u) << error_detail();
        ASSERT_EQ(exit_engine(), OK);
    }
}

}  // namespace
