// Tables written by other Paradox software: read them as an independent
// reader sees them, refuse what the engine does not handle, and change them
// so that they stay readable and keep their version.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/pxlib_reader.h"
#include "tables/field_values.h"
#include "tables/redo_log.h"
#include "tables/table_reader.h"
#include "tables/table_test_util.h"

using namespace tables;

namespace {

const std::string kFixtures = std::string(TK_FIXTURES) + "/paradox/";

std::vector<std::vector<std::string>> read_tsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> row;
        std::string cell;
        std::istringstream ls(line);
        while (std::getline(ls, cell, '\t')) row.push_back(cell);
        if (!line.empty() && line.back() == '\t') row.emplace_back();
        rows.push_back(row);
    }
    return rows;
}

class Fixtures : public ::testing::Test {
protected:
    void copy(const std::string& table, std::initializer_list<const char*> exts) {
        for (const char* e : exts) ASSERT_TRUE(tk_test::copy_file(from + table + e, dir.file(table + e))) << table << e;
    }
    void TearDown() override { unexamined(exit_engine()); }  // the test may have stopped it

    // Compares every row of the open table, in primary order, with the .tsv.
    void expect_rows_match_tsv(const std::string& table) {
        const auto tsv = read_tsv(from + table + ".tsv");
        ASSERT_FALSE(tsv.empty());
        TableHandle t = 0;
        ASSERT_EQ(open_table(table, &t, 0, 0), OK);
        RecordHandle r = 0;
        ASSERT_EQ(open_record_buffer(t, &r), OK);
        int nf = 0;
        EXPECT_EQ(field_count(t, &nf), OK);
        ASSERT_EQ(size_t(nf), tsv[0].size());
        for (int f = 1; f <= nf; ++f) {
            std::string name;
            EXPECT_EQ(field_name(t, f, &name), OK);
            EXPECT_EQ(name, tsv[0][size_t(f - 1)]);
        }
        long n = 0;
        EXPECT_EQ(record_count(t, &n), OK);
        ASSERT_EQ(size_t(n), tsv.size() - 1);
        ASSERT_EQ(first_record(t), OK);
        for (size_t i = 1; i < tsv.size(); ++i) {
            ASSERT_EQ(get_record(t, r), OK);
            for (int f = 1; f <= nf; ++f) {
                SCOPED_TRACE("row " + std::to_string(i) + " field " + std::to_string(f));
                const std::string& want = tsv[i][size_t(f - 1)];
                std::string type;
                EXPECT_EQ(field_type(t, f, &type), OK);
                bool blank = false;
                EXPECT_EQ(is_blank(r, f, &blank), OK);
                EXPECT_EQ(blank, want.empty());
                if (type[0] == 'A') {
                    char buf[256];
                    ASSERT_EQ(get_alpha(r, f, sizeof buf, buf), OK);
                    EXPECT_EQ(std::string(buf), want);
                } else if (!want.empty()) {
                    double d = 0;
                    ASSERT_EQ(get_double(r, f, &d), OK);
                    EXPECT_DOUBLE_EQ(d, std::stod(want));
                }
            }
            const ErrorCode rc = next_record(t);
            EXPECT_EQ(rc, i + 1 < tsv.size() ? OK : ERR_END_OF_TABLE);
        }
        EXPECT_EQ(close_table(t), OK);
    }

    tk_test::TempDir dir;
    std::string from = kFixtures;  // the folder copy and the .tsv files are taken from
};

TEST_F(Fixtures, ReadsAVersion4Table) {
    copy("AREACODE", {".DB", ".PX"});
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    expect_rows_match_tsv("AREACODE");
    // the same bytes marked 5.x (version byte 11) read alike
    ASSERT_EQ(exit_engine(), OK);
    for (const char* ext : {".DB", ".PX"}) {
        std::vector<uint8_t> b;
        ASSERT_EQ(read_whole_file(dir.file(std::string("AREACODE") + ext), &b), OK);
        b[0x39] = 11;
        FILE* f = fopen(dir.file(std::string("AREACODE") + ext).c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    expect_rows_match_tsv("AREACODE");
}

TEST_F(Fixtures, ReadsAVersion3TableWithAFreeBlock) {
    copy("FILMS", {".DB", ".PX"});
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    expect_rows_match_tsv("FILMS");
    // the same bytes marked 3.5 (version byte 4) read alike
    ASSERT_EQ(exit_engine(), OK);
    std::vector<uint8_t> db;
    ASSERT_EQ(read_whole_file(dir.file("FILMS.DB"), &db), OK);
    db[0x39] = 4;
    FILE* f = fopen(dir.file("FILMS.DB").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(db.data(), 1, db.size(), f);
    fclose(f);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    expect_rows_match_tsv("FILMS");
    TableHandle t = 0;
    ASSERT_EQ(open_table("FILMS", &t, 0, 0), OK);
    std::vector<std::string> types;
    for (int f = 1; f <= 9; ++f) {
        std::string s;
        EXPECT_EQ(field_type(t, f, &s), OK);
        types.push_back(s);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"A5", "A30", "S", "A20", "A9", "N", "A2", "$", "S"}));
}

TEST_F(Fixtures, ReadsATableOfLongIntegersAndRefusesToChangeItNamingTheFieldAndItsType) {
    copy("C", {".DB", ".PX", ".X02", ".Y02"});
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle t = 0;
    ASSERT_EQ(open_table("C", &t, 0, 0), OK);
    RecordHandle r = 0;
    ASSERT_EQ(open_record_buffer(t, &r), OK);
    std::vector<std::vector<int64_t>> rows;
    for (ErrorCode e = first_record(t); e == OK; e = next_record(t)) {
        ASSERT_EQ(get_record(t, r), OK);
        rows.emplace_back();
        for (int f = 1; f <= 3; ++f) {
            FieldValue v;
            ASSERT_EQ(get_value(r, f, &v), OK);
            EXPECT_EQ(v.kind, FieldValue::Kind::Integer);
            rows.back().push_back(v.integer);
        }
    }
    EXPECT_EQ(rows, (std::vector<std::vector<int64_t>>{{1, 1, 4}, {2, 2, 5}, {3, 3, 6}}));
    std::string type;
    ASSERT_EQ(field_type(t, 1, &type), OK);
    EXPECT_EQ(type, "I");
    // in key order through its secondary index on A as well
    TableHandle by_a = 0;
    ASSERT_EQ(open_table("C", &by_a, 2, 0), OK);
    long n = 0;
    ASSERT_EQ(record_count(by_a, &n), OK);
    EXPECT_EQ(n, 3);

    const std::string refusal = "C.DB: field C is of type I (long integer), which this engine reads but does not write";
    ASSERT_EQ(first_record(t), OK);
    EXPECT_EQ(insert_record(t, r), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(error_detail(), refusal);
    // A group that a refused call ends keeps what that call named, for the
    // message that follows.
    ASSERT_EQ(begin_changes(), OK);
    EXPECT_EQ(insert_record(t, r), ERR_UNSUPPORTED_FIELD_TYPE);
    ASSERT_EQ(abandon_changes(), OK);
    EXPECT_EQ(error_detail(), refusal);
    EXPECT_EQ(update_record(t, r), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(delete_record(t), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(close_table(t), OK);
    EXPECT_EQ(close_table(by_a), OK);
    EXPECT_EQ(drop_key("C", 0), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(error_detail(), refusal);
    const int key[] = {1};
    EXPECT_EQ(add_key("C", 1, key, KEY_PRIMARY), ERR_UNSUPPORTED_FIELD_TYPE);
    ASSERT_EQ(exit_engine(), OK);
    for (const char* ext : {".DB", ".PX", ".X02", ".Y02"})
        EXPECT_EQ(tk_test::read_file(dir.file(std::string("C") + ext)), tk_test::read_file(kFixtures + "C" + ext))
            << ext;
    std::vector<uint8_t> db, px;
    ASSERT_EQ(read_whole_file(dir.file("C.DB"), &db), OK);
    ASSERT_EQ(read_whole_file(dir.file("C.PX"), &px), OK);
    EXPECT_EQ(check_table_bytes(db.data(), db.size(), px.data(), px.size()), OK);
}

// Without a key as well: dropping the key it has not is a change refused
// like the others, not a call that succeeds writing nothing.
TEST_F(Fixtures, AnUnkeyedTableOfATypeNotWrittenRefusesEveryChange) {
    from = kFixtures + "types/";
    copy("logical", {".db"});
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const std::string refusal =
        "logical.db: field BOOL is of type L (logical), which this engine reads but does not write";
    EXPECT_EQ(drop_key("LOGICAL", 0), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(error_detail(), refusal);
    const int key[] = {1};
    EXPECT_EQ(add_key("LOGICAL", 1, key, KEY_PRIMARY), ERR_UNSUPPORTED_FIELD_TYPE);
    TableHandle t = 0;
    ASSERT_EQ(open_table("LOGICAL", &t, 0, 0), OK);
    RecordHandle r = 0;
    ASSERT_EQ(open_record_buffer(t, &r), OK);
    EXPECT_EQ(append_record(t, r), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(error_detail(), refusal);
    EXPECT_EQ(close_table(t), OK);
    ASSERT_EQ(exit_engine(), OK);
    EXPECT_EQ(tk_test::read_file(dir.file("logical.db")), tk_test::read_file(from + "logical.db"));
}

// Inserts, updates and deletes in a copied fixture: field `changed` of the
// first row becomes "Changed", rows are inserted with keys made of `prefix`
// in field `keyed`. Afterwards pxlib reads the same rows and field names as
// the engine and the files keep their version and header.
void change_and_check(tk_test::TempDir& dir, const std::string& table, int version, const std::string& prefix,
                      int inserts, int keyed = 1, int changed = 2) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    std::vector<uint8_t> before, px_before;
    ASSERT_EQ(read_whole_file(dir.file(table + ".DB"), &before), OK);
    ASSERT_EQ(read_whole_file(dir.file(table + ".PX"), &px_before), OK);
    TableHandle t = 0;
    ASSERT_EQ(open_table(table, &t, 0, 0), OK);
    RecordHandle r = 0;
    ASSERT_EQ(open_record_buffer(t, &r), OK);
    ASSERT_EQ(first_record(t), OK);
    ASSERT_EQ(get_record(t, r), OK);
    ASSERT_EQ(put_alpha(r, changed, "Changed"), OK);
    ASSERT_EQ(update_record(t, r), OK);
    for (int i = 0; i < inserts; ++i) {
        const std::string key = prefix + char('a' + i / 26) + char('a' + i % 26);
        ASSERT_EQ(put_alpha(r, keyed, key.c_str()), OK);
        ASSERT_EQ(insert_record(t, r), OK) << key;
    }
    ASSERT_EQ(last_record(t), OK);
    ASSERT_EQ(delete_record(t), OK);
    long n = 0;
    EXPECT_EQ(record_count(t, &n), OK);
    std::vector<std::string> names;
    int nf = 0;
    EXPECT_EQ(field_count(t, &nf), OK);
    for (int f = 1; f <= nf; ++f) EXPECT_EQ(field_name(t, f, &names.emplace_back()), OK);
    EXPECT_EQ(close_table(t), OK);
    ASSERT_EQ(exit_engine(), OK);

    const auto db = tk_test::read_with_pxlib(dir.file(table + ".DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.version, version);
    EXPECT_EQ(db.names, names);
    EXPECT_EQ(long(db.rows.size()), n);
    EXPECT_EQ(db.rows[0][size_t(changed - 1)], "Changed");
    const auto px = tk_test::read_with_pxlib(dir.file(table + ".PX"));
    ASSERT_TRUE(px.ok) << px.error;
    std::vector<uint8_t> after, pxb;
    ASSERT_EQ(read_whole_file(dir.file(table + ".DB"), &after), OK);
    ASSERT_EQ(read_whole_file(dir.file(table + ".PX"), &pxb), OK);
    // same header length and version byte, and still a consistent table
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(after[0x39], before[0x39]);
    EXPECT_EQ(pxb[0x39], px_before[0x39]);
    EXPECT_EQ(check_table_bytes(after.data(), after.size(), pxb.data(), pxb.size()), OK);
}

TEST_F(Fixtures, ChangedVersion4TableStaysReadable) {
    copy("AREACODE", {".DB", ".PX"});
    change_and_check(dir, "AREACODE", 40, "2", 40);
}

TEST_F(Fixtures, ChangedVersion3TableReusesItsFreeBlock) {
    copy("FILMS", {".DB", ".PX"});
    change_and_check(dir, "FILMS", 30, "A10", 1);
    std::vector<uint8_t> after;
    ASSERT_EQ(read_whole_file(dir.file("FILMS.DB"), &after), OK);
    EXPECT_EQ(px::get_u16(&after[0x0C]), 5);  // no new block: the free one was used
    EXPECT_EQ(px::get_u16(&after[0x4D]), 0);
}

// Version 7.x keeps the table's name in 261 bytes of the header, 79 before:
// the field names follow it, in the .DB and in a secondary index's .Xnn.
TEST_F(Fixtures, ReadsVersion7TablesWithTheirFieldNamesAndASecondaryIndex) {
    from = kFixtures + "v7/";
    copy("SERVER", {".DB", ".PX"});
    copy("CUSTOMER", {".DB", ".MB", ".PX", ".X06", ".Y06"});
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    expect_rows_match_tsv("SERVER");

    // CUSTOMER holds a memo and a date, whose rows the export test compares;
    // here its names, and its rows in the order of its index on City.
    const auto tsv = read_tsv(from + "CUSTOMER.tsv");
    TableHandle t = 0;
    ASSERT_EQ(open_table("CUSTOMER", &t, 6, 0), OK);
    std::vector<std::string> names, types;
    for (int f = 1; f <= 10; ++f) {
        EXPECT_EQ(field_name(t, f, &names.emplace_back()), OK);
        EXPECT_EQ(field_type(t, f, &types.emplace_back()), OK);
    }
    EXPECT_EQ(names, tsv[0]);
    EXPECT_EQ(types, (std::vector<std::string>{"+", "A51", "A50", "A100", "A30", "A15", "A20", "A10", "M100", "D"}));
    std::vector<std::pair<std::string, int64_t>> want, got;
    for (size_t i = 1; i < tsv.size(); ++i) want.emplace_back(tsv[i][5], std::stoll(tsv[i][0]));
    std::sort(want.begin(), want.end());
    RecordHandle r = 0;
    ASSERT_EQ(open_record_buffer(t, &r), OK);
    for (ErrorCode e = first_record(t); e == OK; e = next_record(t)) {
        ASSERT_EQ(get_record(t, r), OK);
        FieldValue city, code;
        ASSERT_EQ(get_value(r, 6, &city), OK);
        ASSERT_EQ(get_value(r, 1, &code), OK);
        got.emplace_back(city.text, code.integer);
    }
    EXPECT_EQ(got, want);
    ASSERT_EQ(first_record(t), OK);
    EXPECT_EQ(delete_record(t), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(error_detail(), "CUSTOMER.DB: field CustNo is of type + (autoincrement), which this engine reads but "
                              "does not write");
    EXPECT_EQ(close_table(t), OK);
}

// A change keeps the version: the files' headers stay in the 7.x layout, and
// the index files made afresh when the keys are built again get it too.
TEST_F(Fixtures, ChangedVersion7TableStaysVersion7) {
    from = kFixtures + "v7/";
    copy("SERVER", {".DB", ".PX"});
    change_and_check(dir, "SERVER", 70, "/NEW", 30, 2, 4);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    ASSERT_EQ(drop_key("SERVER", 0), OK);
    const int key[] = {1, 2}, library[] = {3};
    ASSERT_EQ(add_key("SERVER", 2, key, KEY_PRIMARY), OK);
    ASSERT_EQ(add_key("SERVER", 1, library, KEY_SECONDARY_MAINTAINED), OK);
    const auto rows = tk_test::engine_rows("SERVER");
    ASSERT_EQ(exit_engine(), OK);
    for (const char* file : {"SERVER.DB", "SERVER.PX", "SERVER.X03", "SERVER.Y03"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(tk_test::read_file(dir.file(file))[0x39], 12);
        const auto read = tk_test::read_with_pxlib(dir.file(file));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.version, 70);
    }
    EXPECT_EQ(tk_test::read_with_pxlib(dir.file("SERVER.DB")).rows, rows);
    EXPECT_EQ(tk_test::read_with_pxlib(dir.file("SERVER.X03")).names,
              (std::vector<std::string>{"LIBRARY", "REQTYPE", "URI", "Blk Num"}));
}

// A header that gives code page 0 takes the character set from its sort
// order's name where that names one (ROMAN8.db: "BLROM800", Roman-8).
TEST_F(Fixtures, CodePage0IsReadByTheSortOrdersName) {
    from = kFixtures + "roman8/";
    copy("ROMAN8", {".db"});
    std::vector<uint8_t> db;
    ASSERT_EQ(read_whole_file(dir.file("ROMAN8.db"), &db), OK);
    const size_t sort_order = 0xD5, code_page = 0x6A;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&db[sort_order])), "BLROM800");
    ASSERT_EQ(px::get_u16(&db[code_page]), 0);
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        int code_page;
    } cases[] = {
        {"as stored", 0, {}, px::kCodePageRoman8},
        {"a sort order that names no character set", sort_order, {'X', 'X'}, 437},
        {"a code page given", code_page, {0x52, 0x03}, 850},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> changed = db;
        std::copy(c.bytes.begin(), c.bytes.end(), changed.begin() + long(c.at));
        FILE* f = fopen(dir.file("ROMAN8.db").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(changed.data(), 1, changed.size(), f);
        fclose(f);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        TableHandle t = 0;
        ASSERT_EQ(open_table("ROMAN8", &t, 0, 0), OK);
        int cp = 0;
        ASSERT_EQ(table_code_page(t, &cp), OK);
        EXPECT_EQ(cp, c.code_page);
        RecordHandle r = 0;
        ASSERT_EQ(open_record_buffer(t, &r), OK);
        ASSERT_EQ(first_record(t), OK);
        ASSERT_EQ(get_record(t, r), OK);
        char text[32];
        ASSERT_EQ(get_alpha(r, 1, sizeof text, text), OK);
        EXPECT_EQ(std::string(text), "\xEB\xF8\xBE\xF4");  // Roman-8 for the .tsv's text
        ASSERT_EQ(exit_engine(), OK);
    }
}

TEST_F(Fixtures, SecondaryIndexFilesAreShapedLikeOtherSoftwaresOnes) {
    // C.X02 / C.Y02: an index on field 2 of a table keyed on field 1
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const char* names[] = {"K", "V"};
    const char* types[] = {"N", "N"};
    ASSERT_EQ(create_table("OURS", 2, names, types), OK);
    const int pk[] = {1}, f2[] = {2};
    ASSERT_EQ(add_key("OURS", 1, pk, KEY_PRIMARY), OK);
    ASSERT_EQ(add_key("OURS", 1, f2, KEY_SECONDARY_MAINTAINED), OK);
    for (const char* ext : {".X02", ".Y02"}) {
        SCOPED_TRACE(ext);
        std::vector<uint8_t> theirs, ours;
        ASSERT_EQ(read_whole_file(kFixtures + "C" + ext, &theirs), OK);
        ASSERT_EQ(read_whole_file(dir.file(std::string("OURS") + ext), &ours), OK);
        const bool index = ext[1] == 'Y';
        px::Header a, b;
        // the fixture's fields are of type I, which the engine refuses; compare the shape
        theirs[index ? 0x58 : 0x78] = px::kNumber;
        theirs[index ? 0x59 : 0x79] = 8;
        theirs[index ? 0x5A : 0x7A] = px::kNumber;
        theirs[index ? 0x5B : 0x7B] = 8;
        theirs[0] = uint8_t(theirs[0] + 8);
        ASSERT_EQ(px::parse_header(theirs.data(), theirs.size(), index, &a), OK);
        ASSERT_EQ(px::parse_header(ours.data(), ours.size(), index, &b), OK);
        EXPECT_EQ(a.file_type, b.file_type);
        EXPECT_EQ(a.index_field, b.index_field);
        EXPECT_EQ(a.key_fields, b.key_fields);
        ASSERT_EQ(a.fields.size(), b.fields.size());
        for (size_t i = 0; i < a.fields.size(); ++i) EXPECT_EQ(a.fields[i].type, b.fields[i].type);
        if (!index) {
            EXPECT_EQ(a.fields.back().name, "Blk Num");
            EXPECT_EQ(b.fields.back().name, "Blk Num");
            EXPECT_EQ(b.fields[0].name, "V");
            EXPECT_EQ(b.fields[1].name, "K");
        }
    }
}

}  // namespace
