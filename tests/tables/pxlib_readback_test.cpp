// Every file the engine writes reads back with pxlib exactly as the engine
// sees it: same rows, same order; the .PX first keys and counts are checked
// with the engine's own reader as well.
#include <algorithm>
#include <map>
#include <random>

#include "support/pxlib_reader.h"
#include "tables/redo_log.h"
#include "tables/table_file.h"
#include "tables/table_reader.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;
using tk_test::read_with_pxlib;

namespace {

class PxlibReadBack : public EngineTest {
protected:
    // The data file and its index read back with pxlib, and the index
    // checked entry by entry with the engine's own reader.
    void expect_readable(const std::string& name, const std::vector<int>& secondaries = {}) {
        SCOPED_TRACE(name);
        const auto db = read_with_pxlib(dir.file(name + ".DB"));
        ASSERT_TRUE(db.ok) << db.error;
        EXPECT_EQ(db.rows, tk_test::engine_rows(name));
        EXPECT_EQ(db.version, 40);
        EXPECT_EQ(db.code_page, 437);
        const auto px = read_with_pxlib(dir.file(name + ".PX"));
        ASSERT_TRUE(px.ok) << px.error;
        std::vector<uint8_t> dbb, pxb;
        ASSERT_EQ(read_whole_file(dir.file(name + ".DB"), &dbb), OK);
        ASSERT_EQ(read_whole_file(dir.file(name + ".PX"), &pxb), OK);
        ASSERT_EQ(check_table_bytes(dbb.data(), dbb.size(), pxb.data(), pxb.size()), OK);
        for (int f : secondaries) {
            char ext[8];
            std::snprintf(ext, sizeof ext, "%02X", f);
            const auto x = read_with_pxlib(dir.file(name + ".X" + ext));
            ASSERT_TRUE(x.ok) << x.error;
            // the index rows: the field, then the key, in the order the engine gives
            std::vector<std::pair<std::string, std::string>> want, got;
            const TableHandle h = open(name, f);
            const RecordHandle r = buffer(h);
            if (first_record(h) == OK) do {
                    EXPECT_EQ(get_record(h, r), OK);
                    double code = 0;
                    EXPECT_EQ(get_double(r, 1, &code), OK);
                    char buf[256] = "";
                    std::string value;
                    std::string type;
                    EXPECT_EQ(field_type(h, f, &type), OK);
                    bool blank = false;
                    EXPECT_EQ(is_blank(r, f, &blank), OK);
                    if (type[0] == 'A') {
                        EXPECT_EQ(get_alpha(r, f, sizeof buf, buf), OK);
                        value = buf;
                    } else if (!blank) {
                        double d = 0;
                        EXPECT_EQ(get_double(r, f, &d), OK);
                        std::snprintf(buf, sizeof buf, "%.15g", d);
                        value = buf;
                    }
                    std::snprintf(buf, sizeof buf, "%.15g", code);
                    want.push_back({value, buf});
                } while (next_record(h) == OK);
            EXPECT_EQ(close_table(h), OK);
            for (const auto& row : x.rows) got.push_back({row[0], row[1]});
            EXPECT_EQ(got, want);
            EXPECT_EQ(x.names.back(), "Blk Num");
            const auto y = read_with_pxlib(dir.file(name + ".Y" + ext));
            ASSERT_TRUE(y.ok) << y.error;
        }
    }
};

TEST_F(PxlibReadBack, SmallKeyedTableWithSecondaries) {
    create_books();
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    for (int i = 1; i <= 30; ++i) ASSERT_EQ(add_book(t, r, i * 7 % 31, "TITLE " + std::to_string(i), i % 3), OK);
    EXPECT_EQ(put_long(r, 1, -5), OK);
    EXPECT_EQ(put_alpha(r, 2, "NEGATIVE"), OK);
    EXPECT_EQ(put_blank(r, 4), OK);
    ASSERT_EQ(insert_record(t, r), OK);
    EXPECT_EQ(close_table(t), OK);
    expect_readable("BOOKHDR", {2, 4});
    const auto db = read_with_pxlib(dir.file("BOOKHDR.DB"));
    ASSERT_TRUE(db.ok);
    EXPECT_EQ(db.names, (std::vector<std::string>{"BOOK_CODE", "TITLE", "ISBN", "CAT_CODE", "COMMENT"}));
    EXPECT_EQ(db.types, (std::vector<std::string>{"N", "A51", "A26", "N", "A66"}));
    EXPECT_EQ(db.rows.front()[0], "-5");
    EXPECT_EQ(db.rows.front()[3], "");
}

TEST_F(PxlibReadBack, UnkeyedAndEmptyTables) {
    const char* names[] = {"BOOK_CODE", "LICENSEE", "MNU_FG"};
    const char* types[] = {"N", "A31", "S"};
    ASSERT_EQ(create_table("SETUP", 3, names, types), OK);
    auto db = read_with_pxlib(dir.file("SETUP.DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_TRUE(db.rows.empty());
    const TableHandle t = open("SETUP");
    const RecordHandle r = buffer(t);
    EXPECT_EQ(put_long(r, 1, 0), OK);
    EXPECT_EQ(put_alpha(r, 2, "Licensee"), OK);
    EXPECT_EQ(put_short(r, 3, 0x1F), OK);
    ASSERT_EQ(append_record(t, r), OK);
    db = read_with_pxlib(dir.file("SETUP.DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.rows, (std::vector<std::vector<std::string>>{{"0", "Licensee", "31"}}));
    create_books("EMPTY");
    expect_readable("EMPTY", {2, 4});
}

}  // namespace

namespace {

// Seeded random inserts, updates and deletes, grouped in commits, checked
// against a model and read back with pxlib after every round.
class RandomChanges : public PxlibReadBack {
protected:
    // Fields: code_f holds the unique code (the last key field), title_f a
    // text with a secondary index, cat_f a number; key_fields: the key's size.
    struct Shape {
        int code_f, title_f, cat_f, key_fields;
    };
    std::vector<int> codes_in(TableHandle t, RecordHandle r, int code_f) {
        std::vector<int> out;
        if (first_record(t) != OK) return out;
        do {
            int32_t v = -1;
            EXPECT_EQ(get_record(t, r), OK);
            EXPECT_EQ(get_long(r, code_f, &v), OK);
            out.push_back(v);
        } while (next_record(t) == OK);
        return out;
    }
    void run(const std::string& name, Shape s, int rounds, int ops_per_round, int key_range, bool pxlib_index) {
        std::mt19937 rng(20261222);
        std::map<int, std::string> model;  // code -> title
        const TableHandle t = open(name);
        const RecordHandle r = buffer(t);
        for (int round = 0; round < rounds; ++round) {
            ASSERT_EQ(begin_changes(), OK);
            for (int op = 0; op < ops_per_round; ++op) {
                const int code = int(rng() % unsigned(key_range));
                const std::string title = "T" + std::to_string(rng() % 1000);
                const unsigned what = rng() % 10;
                EXPECT_EQ(put_blank(r, 1), OK);
                EXPECT_EQ(put_long(r, s.code_f, code), OK);
                const bool found = search_key(t, r, s.key_fields, SEARCH_FIRST) == OK;
                ASSERT_EQ(found, model.count(code) > 0);
                if (what < 6) {
                    EXPECT_EQ(put_alpha(r, s.title_f, title.c_str()), OK);
                    EXPECT_EQ(put_long(r, s.cat_f, code % 7), OK);
                    ASSERT_EQ(insert_record(t, r), found ? ERR_KEY_VIOLATION : OK);
                    if (!found) model[code] = title;
                } else if (found && what < 8) {
                    EXPECT_EQ(get_record(t, r), OK);
                    EXPECT_EQ(put_alpha(r, s.title_f, title.c_str()), OK);
                    ASSERT_EQ(update_record(t, r), OK);
                    model[code] = title;
                } else if (found) {
                    ASSERT_EQ(delete_record(t), OK);
                    model.erase(code);
                }
            }
            ASSERT_EQ(commit_changes(), OK);
            std::vector<int> want;
            for (const auto& [code, title] : model) want.push_back(code);
            ASSERT_EQ(codes_in(t, r, s.code_f), want);
            const auto db = read_with_pxlib(dir.file(name + ".DB"));
            ASSERT_TRUE(db.ok) << db.error;
            ASSERT_EQ(db.rows.size(), model.size());
            size_t i = 0;
            for (const auto& [code, title] : model) {
                ASSERT_EQ(db.rows[i][size_t(s.code_f - 1)], std::to_string(code));
                ASSERT_EQ(db.rows[i][size_t(s.title_f - 1)], title);
                ++i;
            }
            std::vector<uint8_t> dbb, pxb;
            ASSERT_EQ(read_whole_file(dir.file(name + ".DB"), &dbb), OK);
            ASSERT_EQ(read_whole_file(dir.file(name + ".PX"), &pxb), OK);
            ASSERT_EQ(check_table_bytes(dbb.data(), dbb.size(), pxb.data(), pxb.size()), OK);
            levels = std::max(levels, int(pxb[0x20]));
            if (pxlib_index) {
                const auto px = read_with_pxlib(dir.file(name + ".PX"));
                ASSERT_TRUE(px.ok) << px.error;
            }
        }
        EXPECT_EQ(close_table(t), OK);
        // a fresh engine reads back what the files hold
        ASSERT_EQ(exit_engine(), OK);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle again = open(name, s.title_f);
        std::vector<std::pair<std::string, int>> by_title;
        for (const auto& [code, title] : model) by_title.push_back({title, code});
        std::sort(by_title.begin(), by_title.end());
        std::vector<int> want;
        for (const auto& p : by_title) want.push_back(p.second);
        EXPECT_EQ(codes_in(again, buffer(again), s.code_f), want);
    }
    int levels = 0;
};

TEST_F(RandomChanges, BookTableThroughManySplitsAndFrees) {
    create_books();
    run("BOOKHDR", {1, 2, 4, 1}, 8, 800, 3000, true);
    EXPECT_EQ(levels, 2);  // the most pxlib reads
    expect_readable("BOOKHDR", {2, 4});
}

TEST_F(RandomChanges, WideKeysNeedAnIndexOfSeveralLevels) {
    // a key of 208 bytes (a blank A200, then the code): 9 index entries a
    // block, so a few hundred rows need three levels
    const char* names[] = {"PAD", "BOOK_CODE", "TITLE", "CAT_CODE", "MORE"};
    const char* types[] = {"A200", "N", "A30", "N", "A255"};
    ASSERT_EQ(create_table("WIDE", 5, names, types), OK);
    const int pk[] = {1, 2};
    ASSERT_EQ(add_key("WIDE", 2, pk, KEY_PRIMARY), OK);
    const int title[] = {3};
    ASSERT_EQ(add_key("WIDE", 1, title, KEY_SECONDARY_MAINTAINED), OK);
    run("WIDE", {2, 3, 4, 2}, 4, 300, 2000, false);
    EXPECT_GE(levels, 3);
}

}  // namespace

namespace {

// A work table made, filled in no order and keyed in one group, as the
// reports make theirs, is keyed within the blocks that hold its rows: each
// row whole and in key order, in the engine and in pxlib, with its index;
// the rows fill many blocks, the last one part full.
TEST_F(PxlibReadBack, AWorkTableKeyedInTheGroupThatFilledItReadsBackInKeyOrder) {
    constexpr int kBooks = 1001;  // rows of 159 bytes: a number of them no block size divides
    ASSERT_EQ(begin_changes(), OK);
    ASSERT_EQ(create_table("WORK", 5, tk_test::kBookNames, tk_test::kBookTypes), OK);
    ASSERT_EQ(set_temporary("WORK", true), OK);
    TableHandle t = open("WORK");
    RecordHandle r = buffer(t);
    std::vector<int> order(kBooks);
    for (int i = 0; i < kBooks; ++i) order[size_t(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(24));
    for (int code : order) ASSERT_EQ(add_book(t, r, code, "TITLE " + std::to_string(code * 7)), OK);
    EXPECT_EQ(close_table(t), OK);
    const int key[] = {1};
    ASSERT_EQ(add_key("WORK", 1, key, KEY_PRIMARY), OK);
    ASSERT_EQ(commit_changes(), OK);
    t = open("WORK");
    r = buffer(t);
    std::vector<int> want(kBooks);
    for (int i = 0; i < kBooks; ++i) want[size_t(i)] = i + 1;
    EXPECT_EQ(codes(t, r), want);
    EXPECT_EQ(close_table(t), OK);
    const auto rows = tk_test::engine_rows("WORK");
    ASSERT_EQ(rows.size(), size_t(kBooks));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int code = int(i) + 1;
        EXPECT_EQ(rows[i][1], "TITLE " + std::to_string(code * 7)) << "row " << code;
        EXPECT_EQ(rows[i][2], "ISBN-" + std::to_string(code)) << "row " << code;
    }
    expect_readable("WORK");
}

}  // namespace
