// Damaged files give error codes, never a crash or a misread.
#include <unistd.h>

#include <functional>
#include <random>

#include "support/pxlib_reader.h"
#include "tables/redo_log.h"
#include "tables/table_file.h"
#include "tables/table_reader.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;

namespace {

class BadFiles : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stopped_library(
            60, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(100 - i); });
        ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.DB"), &db), OK);
        ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.PX"), &px), OK);
        ASSERT_EQ(check_table_bytes(db.data(), db.size(), px.data(), px.size()), OK);
    }
    ErrorCode check(const std::vector<uint8_t>& d, const std::vector<uint8_t>& p) {
        return check_table_bytes(d.data(), d.size(), p.data(), p.size());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = fopen(dir.file(name).c_str(), "wb");
        ASSERT_TRUE(f);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::vector<uint8_t> db, px;
};

struct Damage {
    const char* what;
    bool in_index;
    std::function<void(std::vector<uint8_t>&)> apply;
    ErrorCode expected;
};

TEST_F(BadFiles, DamagedBytesAreRefused) {
    const size_t hs = px::get_u16(&db[2]);
    const Damage cases[] = {
        {"zero-length data file", false, [](auto& b) { b.clear(); }, ERR_TABLE_CORRUPT},
        {"header cut short", false, [](auto& b) { b.resize(0x40); }, ERR_TABLE_CORRUPT},
        {"blocks cut off", false, [hs](auto& b) { b.resize(hs + 100); }, ERR_TABLE_CORRUPT},
        {"garbage", false,
         [](auto& b) {
             std::mt19937 g(1);
             for (auto& c : b) c = uint8_t(g());
         },
         ERR_TABLE_CORRUPT},
        {"record count too high", false, [](auto& b) { b[6] += 1; }, ERR_TABLE_CORRUPT},
        {"record count too low", false, [](auto& b) { b[6] -= 1; }, ERR_TABLE_CORRUPT},
        {"more blocks than the file has", false, [](auto& b) { b[0x0C] = 0xF0; }, ERR_TABLE_CORRUPT},
        {"first block out of range", false, [](auto& b) { b[0x0E] = 0xEE; }, ERR_TABLE_CORRUPT},
        {"chain loops", false,
         [hs](auto& b) {
             b[hs] = 1;
             b[hs + 1] = 0;
         },
         ERR_TABLE_CORRUPT},
        {"block size beyond its records", false, [hs](auto& b) { b[hs + 5] = 0x7F; }, ERR_TABLE_CORRUPT},
        {"keys out of order", false, [hs](auto& b) { std::swap_ranges(&b[hs + 6], &b[hs + 14], &b[hs + 6 + 159]); },
         ERR_TABLE_CORRUPT},
        {"record size wrong", false, [](auto& b) { b[0] += 1; }, ERR_TABLE_CORRUPT},
        {"the fields' sizes short of the record size", false, [](auto& b) { b[0x7B] -= 1; }, ERR_TABLE_CORRUPT},
        {"no fields", false, [](auto& b) { b[0x21] = 0; }, ERR_TABLE_CORRUPT},
        {"unknown field type", false, [](auto& b) { b[0x78] = 0x07; }, ERR_UNSUPPORTED_FIELD_TYPE},
        {"field size wrong for its type", false, [](auto& b) { b[0x78] = px::kDate; }, ERR_UNSUPPORTED_FIELD_TYPE},
        {"unknown version", false, [](auto& b) { b[0x39] = 0x30; }, ERR_UNSUPPORTED_TABLE},
        {"encrypted", false, [](auto& b) { b[0x25] = 0x12; }, ERR_UNSUPPORTED_TABLE},
        {"header size beyond the file", false, [](auto& b) { b[3] = 0xFF; }, ERR_TABLE_CORRUPT},
        {"zero-length index", true, [](auto& b) { b.clear(); }, ERR_INDEX_CORRUPT},
        {"index cut short", true, [](auto& b) { b.resize(b.size() - 2040); }, ERR_INDEX_CORRUPT},
        {"index first key wrong", true, [](auto& b) { b[px::get_u16(&b[2]) + 6 + 14] ^= 0x01; }, ERR_INDEX_CORRUPT},
        {"index count wrong", true, [](auto& b) { b[px::get_u16(&b[2]) + 6 + 11] ^= 0x01; }, ERR_INDEX_CORRUPT},
        {"index levels absurd", true, [](auto& b) { b[0x20] = 200; }, ERR_INDEX_CORRUPT},
        {"index of another shape", true, [](auto& b) { b[0x59] = 4; }, ERR_INDEX_CORRUPT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = db;
        auto p = px;
        c.apply(c.in_index ? p : d);
        EXPECT_EQ(check(d, p), c.expected);
        // and through the engine, as a file in the directory
        write("BOOKHDR.DB", d);
        write("BOOKHDR.PX", p);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        TableHandle t = 0;
        EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), c.expected);
        ASSERT_EQ(exit_engine(), OK);
    }
    EXPECT_EQ(check_table_bytes(db.data(), db.size(), nullptr, 0), ERR_INDEX_MISSING);
}

TEST_F(BadFiles, SecondaryIndexOutOfStepIsRefused) {
    std::vector<uint8_t> x;
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.X02"), &x), OK);
    const size_t hs = px::get_u16(&x[2]);
    x[hs + 6 + 3] ^= 0x20;  // a title in the index that the table does not have
    write("BOOKHDR.X02", x);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle t = 0;
    EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), ERR_INDEX_CORRUPT);
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_TRUE(std::remove(dir.file("BOOKHDR.Y02").c_str()) == 0);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), ERR_INDEX_MISSING);
}

// A row of the title index that its table does not hold, while the index
// is sound in itself (its rows in order, its .Y02 fitting it): the table is
// refused at open, in every order, never read through that row.
TEST_F(BadFiles, AnIndexRowThatItsTableDoesNotHoldIsRefusedAtOpen) {
    std::vector<uint8_t> x, y;
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.X02"), &x), OK);
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.Y02"), &y), OK);
    // As the fuzz target reads a table's files, from their bytes.
    auto check_with = [&](const std::vector<uint8_t>& x02) {
        return check_table_bytes(db.data(), db.size(), px.data(), px.size(), nullptr, 0,
                                 {{2, x02.data(), x02.size(), y.data(), y.size()}});
    };
    EXPECT_EQ(check_with(x), OK);
    // The second row ("BOOK 41", code 59: the first key of a block is its
    // .Y02's too).
    const size_t row = px::get_u16(&x[2]) + 6 + px::get_u16(&x[0]);
    const struct {
        const char* what;
        size_t at;
        uint8_t flip;
    } cases[] = {
        {"a book code that no book has", row + 51 + 7, 0x01},
        {"a title that is not its book's (\"BOOK 41A\")", row + 7, 'A'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = x;
        damaged[c.at] ^= c.flip;
        EXPECT_EQ(check_with(damaged), ERR_INDEX_CORRUPT);
        write("BOOKHDR.X02", damaged);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        for (int order : {2, 0}) {
            TableHandle t = 0;
            EXPECT_EQ(open_table("BOOKHDR", &t, order, 0), ERR_INDEX_CORRUPT) << order;
            EXPECT_EQ(error_detail(), "BOOKHDR.X02: does not match its table");
        }
        ASSERT_EQ(exit_engine(), OK);
    }
    write("BOOKHDR.X02", x);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle by_title = open("BOOKHDR", 2);
    EXPECT_EQ(codes(by_title, buffer(by_title)).size(), 60u);
}

// Opening a table looks at its indexes cheaply first: the number of their
// rows, and their times against a table that other Paradox software changed
// (it stamps the .DB it changes). An index whose block numbers alone differ
// (they only say where a row is looked for first) is found by verify_table,
// the full check that tools make.
TEST_F(BadFiles, AnIndexOutOfStepIsCaughtCheaplyAtOpenAndInFullByVerifyTable) {
    std::vector<uint8_t> x;
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.X02"), &x), OK);
    const size_t hs = px::get_u16(&x[2]), rs = px::get_u16(&x[0]);
    // The block number of the fifth row (the key order stays as it was).
    x[hs + 6 + 4 * rs + rs - 1] ^= 0x40;
    write("BOOKHDR.X02", x);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    TableHandle t = 0;
    EXPECT_EQ(open_table("BOOKHDR", &t, 2, 0), OK);
    EXPECT_EQ(verify_table("BOOKHDR"), ERR_INDEX_CORRUPT);
    EXPECT_EQ(error_detail(), "BOOKHDR.X02: does not match its table");
    ASSERT_EQ(exit_engine(), OK);

    // The table changed by other software after its index was made.
    x[hs + 6 + 4 * rs + rs - 1] ^= 0x40;
    write("BOOKHDR.X02", x);
    std::vector<uint8_t> d = db;
    px::put_u32(&d[0x60], px::get_u32(&x[0x60]) + 10);
    write("BOOKHDR.DB", d);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), ERR_INDEX_CORRUPT);
    EXPECT_EQ(error_detail(), "BOOKHDR.X02: does not match its table");
    ASSERT_EQ(exit_engine(), OK);
    write("BOOKHDR.DB", db);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), OK);
    EXPECT_EQ(verify_table("BOOKHDR"), OK);
}

// An index file of the table missing or out of step: the table is refused
// at open with the file's name (not later, when a call needs the index),
// and the installation's steps (drop the key, build it again) rebuild it.
TEST_F(BadFiles, ATableWithAMissingIndexFileIsRefusedAtOpenNamingItAndTheKeysCanBeRebuilt) {
    // The title index as it was before the last book was deleted: sound in
    // itself, out of step with its table.
    std::vector<uint8_t> x02, y02;
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.X02"), &x02), OK);
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.Y02"), &y02), OK);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle books = open("BOOKHDR");
    ASSERT_EQ(last_record(books), OK);
    ASSERT_EQ(delete_record(books), OK);
    ASSERT_EQ(exit_engine(), OK);
    struct Case {
        const char* what;
        std::function<void()> damage;
        ErrorCode code;
        const char* detail;
    };
    auto remove = [this](const char* file) {
        return [this, file] { ASSERT_EQ(std::remove(dir.file(file).c_str()), 0); };
    };
    const Case cases[] = {
        {"secondary index missing", remove("BOOKHDR.X02"), ERR_INDEX_MISSING, "BOOKHDR.X02: missing"},
        {"its index missing", remove("BOOKHDR.Y04"), ERR_INDEX_MISSING, "BOOKHDR.Y04: missing"},
        {"primary index missing", remove("BOOKHDR.PX"), ERR_INDEX_MISSING, "BOOKHDR.PX: missing"},
        {"secondary index out of step",
         [&] {
             write("BOOKHDR.X02", x02);
             write("BOOKHDR.Y02", y02);
         },
         ERR_INDEX_CORRUPT, "BOOKHDR.X02: does not match its table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        TableHandle t = 0;
        EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), c.code);
        EXPECT_EQ(error_text(c.code),
                  c.code == ERR_INDEX_MISSING ? "Index file is missing" : "Index file is damaged or out of date");
        EXPECT_EQ(error_detail(), c.detail);
        ASSERT_EQ(drop_key("BOOKHDR", 0), OK);
        const int key[] = {1}, title[] = {2}, cat[] = {4};
        ASSERT_EQ(add_key("BOOKHDR", 1, key, KEY_PRIMARY), OK);
        ASSERT_EQ(add_key("BOOKHDR", 1, title, KEY_SECONDARY_MAINTAINED), OK);
        ASSERT_EQ(add_key("BOOKHDR", 1, cat, KEY_SECONDARY_MAINTAINED), OK);
        ASSERT_EQ(exit_engine(), OK);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        for (int order : {0, 2, 4}) {
            ASSERT_EQ(open_table("BOOKHDR", &t, order, 0), OK) << order;
            long n = 0;
            EXPECT_EQ(record_count(t, &n), OK);
            EXPECT_EQ(n, 59);
        }
        ASSERT_EQ(exit_engine(), OK);
    }
}

// A Paradox file holds its header and at most the blocks the header counts
// (65,535 of at most 32 KiB): a larger one is refused before it is read. A
// sparse 64 GiB file would exhaust the memory, a long one take minutes.
TEST_F(BadFiles, AFileLargerThanItsHeaderAllowsIsRefusedBeforeItIsRead) {
    struct Case {
        const char* file;
        uint64_t size;
        ErrorCode expected;
    };
    const uint64_t huge = uint64_t(64) << 30;
    const Case cases[] = {
        {"BOOKHDR.DB", huge, ERR_TABLE_CORRUPT},
        {"BOOKHDR.DB", db.size() + 2048, ERR_TABLE_CORRUPT},
        {"BOOKHDR.PX", huge, ERR_INDEX_CORRUPT},
        {"BOOKHDR.X02", huge, ERR_INDEX_CORRUPT},
    };
    std::vector<uint8_t> x02;
    ASSERT_EQ(read_whole_file(dir.file("BOOKHDR.X02"), &x02), OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.size) + " bytes");
        write("BOOKHDR.DB", db);
        write("BOOKHDR.PX", px);
        write("BOOKHDR.X02", x02);
        ASSERT_EQ(::truncate(dir.file(c.file).c_str(), off_t(c.size)), 0);
        ASSERT_EQ(init_engine_at(dir.path()), OK);
        TableHandle t = 0;
        EXPECT_EQ(open_table("BOOKHDR", &t, 0, 0), c.expected);
        EXPECT_EQ(error_detail().rfind(c.file, 0), 0u) << error_detail();
        ASSERT_EQ(exit_engine(), OK);
    }
}

TEST_F(BadFiles, EveryTruncationAndRandomFlipsGiveACodeNotACrash) {
    // A file cut inside its last block still reads while that block's
    // records are all there.
    const size_t bs = db[5] * 1024, last = px::get_u16(&db[2]) + (px::get_u16(&db[0x0C]) - 1) * bs;
    const size_t records_end = last + 6 + px::get_u16(&db[last + 4]) + px::get_u16(&db[0]);
    for (size_t len = 0; len < db.size(); len += 13) {
        const ErrorCode rc = check_table_bytes(db.data(), len, px.data(), px.size());
        EXPECT_EQ(rc == OK, len >= records_end) << len;
    }
    // Any code will do from here on: what is tested is that one comes back.
    for (size_t len = 0; len < px.size(); len += 13)
        unexamined(check_table_bytes(db.data(), db.size(), px.data(), len));
    std::mt19937 g(7);
    for (int i = 0; i < 3000; ++i) {
        auto d = db;
        auto p = px;
        for (int k = 0; k < 4; ++k) {
            auto& target = g() % 3 == 0 ? p : d;
            // mostly the header, where the counts and offsets live
            const size_t at = g() % 2 ? g() % 0x120 : g() % target.size();
            target[at] = uint8_t(g());
        }
        unexamined(check_table_bytes(d.data(), d.size(), p.data(), p.size()));
    }
}

}  // namespace

namespace {

TEST_F(EngineTest, AnEmptyBlockInTheChainIsFreedAtTheNextChange) {
    const char* names[] = {"N", "PAD"};
    const char* types[] = {"N", "A200"};
    ASSERT_EQ(create_table("PLAIN", 2, names, types), OK);
    TableHandle t = open("PLAIN");
    RecordHandle r = buffer(t);
    for (int i = 0; i < 15; ++i) {  // nine rows a block: two blocks
        EXPECT_EQ(put_long(r, 1, i), OK);
        ASSERT_EQ(append_record(t, r), OK);
    }
    EXPECT_EQ(close_table(t), OK);
    ASSERT_EQ(exit_engine(), OK);
    std::vector<uint8_t> db;
    ASSERT_EQ(read_whole_file(dir.file("PLAIN.DB"), &db), OK);
    const size_t hs = px::get_u16(&db[2]), bs = 2048;
    px::put_u16(&db[hs + bs + 4], uint16_t(-208));  // block 2 holds no rows
    px::put_u32(&db[6], 9);
    FILE* f = fopen(dir.file("PLAIN.DB").c_str(), "wb");
    fwrite(db.data(), 1, db.size(), f);
    fclose(f);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    t = open("PLAIN");
    r = buffer(t);
    long n = 0;
    EXPECT_EQ(record_count(t, &n), OK);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(put_long(r, 1, 99), OK);
    ASSERT_EQ(append_record(t, r), OK);
    const auto back = tk_test::read_with_pxlib(dir.file("PLAIN.DB"));
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.rows.size(), 10u);
    ASSERT_EQ(read_whole_file(dir.file("PLAIN.DB"), &db), OK);
    EXPECT_EQ(check_table_bytes(db.data(), db.size(), nullptr, 0), OK);
}

}  // namespace
