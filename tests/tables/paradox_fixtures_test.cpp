// Tables written by other Paradox software: read them as an independent
// reader sees them, refuse what the engine does not handle, and change them
// so that they stay readable and keep their version.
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
        for (const char* e : exts)
            ASSERT_TRUE(tk_test::copy_file(kFixtures + table + e, dir.file(table + e))) << table << e;
    }
    void TearDown() override { exit_engine(); }

    // Compares every row of the open table, in primary order, with the .tsv.
    void expect_rows_match_tsv(const std::string& table) {
        const auto tsv = read_tsv(kFixtures + table + ".tsv");
        ASSERT_FALSE(tsv.empty());
        TableHandle t = 0;
        ASSERT_EQ(open_table(table, &t, 0, 0), OK);
        RecordHandle r = 0;
        ASSERT_EQ(open_record_buffer(t, &r), OK);
        int nf = 0;
        field_count(t, &nf);
        ASSERT_EQ(size_t(nf), tsv[0].size());
        for (int f = 1; f <= nf; ++f) {
            std::string name;
            field_name(t, f, &name);
            EXPECT_EQ(name, tsv[0][size_t(f - 1)]);
        }
        long n = 0;
        record_count(t, &n);
        ASSERT_EQ(size_t(n), tsv.size() - 1);
        ASSERT_EQ(first_record(t), OK);
        for (size_t i = 1; i < tsv.size(); ++i) {
            ASSERT_EQ(get_record(t, r), OK);
            for (int f = 1; f <= nf; ++f) {
                SCOPED_TRACE("row " + std::to_string(i) + " field " + std::to_string(f));
                const std::string& want = tsv[i][size_t(f - 1)];
                std::string type;
                field_type(t, f, &type);
                bool blank = false;
                is_blank(r, f, &blank);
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
        close_table(t);
    }

    tk_test::TempDir dir;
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
        field_type(t, f, &s);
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
    close_table(t);
    close_table(by_a);
    EXPECT_EQ(drop_key("C", 0), ERR_UNSUPPORTED_FIELD_TYPE);
    EXPECT_EQ(error_detail(), refusal);
    const int key[] = {1};
    EXPECT_EQ(add_key("C", 1, key, KEY_PRIMARY), ERR_UNSUPPORTED_FIELD_TYPE);
    ASSERT_EQ(exit_engine(), OK);
    for (const char* ext : {".DB", ".PX", ".X02", ".Y02"})
        EXPECT_EQ(tk_test::read_file(dir.file(std::string("C") + ext)), tk_test::read_file(kFixtures + "C" + ext)) << ext;
    std::vector<uint8_t> db, px;
    ASSERT_EQ(read_whole_file(dir.file("C.DB"), &db), OK);
    ASSERT_EQ(read_whole_file(dir.file("C.PX"), &px), OK);
    EXPECT_EQ(check_table_bytes(db.data(), db.size(), px.data(), px.size()), OK);
}

// Inserts, updates and deletes in a copied fixture; afterwards pxlib reads
// the same rows as the engine and the file keeps its version and header.
void change_and_check(tk_test::TempDir& dir, const std::string& table, int version, const std::string& prefix,
                      int inserts) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    std::vector<uint8_t> before;
    ASSERT_EQ(read_whole_file(dir.file(table + ".DB"), &before), OK);
    TableHandle t = 0;
    ASSERT_EQ(open_table(table, &t, 0, 0), OK);
    RecordHandle r = 0;
    ASSERT_EQ(open_record_buffer(t, &r), OK);
    ASSERT_EQ(first_record(t), OK);
    ASSERT_EQ(get_record(t, r), OK);
    ASSERT_EQ(put_alpha(r, 2, "Changed"), OK);
    ASSERT_EQ(update_record(t, r), OK);
    for (int i = 0; i < inserts; ++i) {
        const std::string key = prefix + char('a' + i / 26) + char('a' + i % 26);
        ASSERT_EQ(put_alpha(r, 1, key.c_str()), OK);
        ASSERT_EQ(insert_record(t, r), OK) << key;
    }
    ASSERT_EQ(last_record(t), OK);
    ASSERT_EQ(delete_record(t), OK);
    long n = 0;
    record_count(t, &n);
    close_table(t);
    ASSERT_EQ(exit_engine(), OK);

    const auto db = tk_test::read_with_pxlib(dir.file(table + ".DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.version, version);
    EXPECT_EQ(long(db.rows.size()), n);
    EXPECT_EQ(db.rows[0][1], "Changed");
    const auto px = tk_test::read_with_pxlib(dir.file(table + ".PX"));
    ASSERT_TRUE(px.ok) << px.error;
    std::vector<uint8_t> after, pxb;
    ASSERT_EQ(read_whole_file(dir.file(table + ".DB"), &after), OK);
    ASSERT_EQ(read_whole_file(dir.file(table + ".PX"), &pxb), OK);
    // same header length and version byte, and still a consistent table
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(after[0x39], before[0x39]);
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
