// Rows read from the files as calls need them: a damaged block found by the
// call that reads it, and the same rows in every order however few blocks
// the engine keeps.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "support/pxlib_reader.h"
#include "tables/block_cache.h"
#include "tables/paradox_format.h"
#include "tables/table_test_util.h"

using namespace tables;
using tk_test::EngineTest;

namespace {

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::vector<uint8_t> b;
    EXPECT_EQ(read_whole_file(path, &b), OK) << path;
    return b;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Books 1 to 600 in BOOKHDR (twelve rows a block, fifty blocks), titles in
// the reverse order of their codes (33 rows a block of the title index).
// Opening reads the rows that the first block of each index names: books
// 568 to 600 (by title) and 1 to 113 (by category, all 0).
class BlockReading : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stopped_library(
            600, [](int i) { return i; }, [](int i) { return "BOOK " + std::to_string(1000 - i); });
    }
    void TearDown() override {
        set_block_cache_limit(0);
        EngineTest::TearDown();
    }
};

struct LaterDamage {
    const char* what;
    const char* file;
    const char* holding;  // text of the row read, found in the block damaged
    std::function<void(uint8_t* block, size_t record_size)> apply;
    int order;  // the handle's order, and the row read in it (1-based)
    long row;
    ErrorCode code;
    const char* detail;
};

// Opening reads the first block of each file and the rows its indexes'
// first blocks name: damage further on is found when a call first reads
// its block, which fails naming the file and leaves
// the record buffer, the handle's place and the files as they were; a
// group that meets it fails whole.
TEST_F(BlockReading, ADamagedBlockAfterTheFirstFailsTheCallThatReadsItNamingTheFile) {
    const LaterDamage cases[] = {
        {"row count unlike the index's", "BOOKHDR.DB", "ISBN-295",
         [](uint8_t* b, size_t rs) { px::put_u16(b + 4, uint16_t(10 * rs)); }, 0, 295, ERR_TABLE_CORRUPT,
         "BOOKHDR.DB: damaged"},
        {"keys out of order", "BOOKHDR.DB", "ISBN-295",
         [](uint8_t* b, size_t rs) { std::swap_ranges(b + 6 + rs, b + 6 + 2 * rs, b + 6 + 3 * rs); }, 0, 295,
         ERR_TABLE_CORRUPT, "BOOKHDR.DB: damaged"},
        {"link to the next block wrong", "BOOKHDR.DB", "ISBN-295", [](uint8_t* b, size_t) { px::put_u16(b, 2); }, 0,
         295, ERR_TABLE_CORRUPT, "BOOKHDR.DB: damaged"},
        {"first key unlike the index's", "BOOKHDR.DB", "ISBN-295", [](uint8_t* b, size_t) { b[6 + 7] ^= 1; }, 0, 295,
         ERR_INDEX_CORRUPT, "BOOKHDR.PX: damaged"},
        {"title index keys out of order", "BOOKHDR.X02", "BOOK 700",
         [](uint8_t* b, size_t rs) { std::swap_ranges(b + 6 + rs, b + 6 + 2 * rs, b + 6 + 2 * rs); }, 2, 301,
         ERR_INDEX_CORRUPT, "BOOKHDR.X02: damaged"},
    };
    for (const LaterDamage& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> sound = bytes_of(dir.file(c.file));
        std::vector<uint8_t> damaged = sound;
        const size_t hs = px::get_u16(&damaged[2]), bs = damaged[5] * 1024u, rs = px::get_u16(&damaged[0]);
        const std::string text(damaged.begin(), damaged.end());
        const size_t found = text.find(c.holding, hs);
        ASSERT_NE(found, std::string::npos);
        c.apply(&damaged[hs + (found - hs) / bs * bs], rs);
        write_bytes(dir.file(c.file), damaged);

        ASSERT_EQ(init_engine_at(dir.path()), OK);
        const TableHandle t = open("BOOKHDR", c.order);
        const RecordHandle r = buffer(t);
        ASSERT_EQ(get_record(t, r), OK) << "the first block is sound";
        int32_t first = 0;
        ASSERT_EQ(get_long(r, 1, &first), OK);
        ASSERT_EQ(goto_record(t, c.row), OK);
        EXPECT_EQ(get_record(t, r), c.code);
        EXPECT_EQ(error_detail(), c.detail);
        int32_t kept = 0;
        ASSERT_EQ(get_long(r, 1, &kept), OK);
        EXPECT_EQ(kept, first) << "the buffer as it was";
        // A search through the damaged block keeps the handle's place.
        ASSERT_EQ(put_long(r, 1, 295), OK);
        ASSERT_EQ(put_alpha(r, 2, "BOOK 700"), OK);  // book 300, row 301 by title
        EXPECT_EQ(search_key(t, r, 1, SEARCH_FIRST), c.code);
        long at = 0;
        EXPECT_EQ(current_record_number(t, &at), OK);
        EXPECT_EQ(at, c.row);
        // A group: a change to a sound block, then one that needs the
        // damaged block; neither is written.
        const TableHandle by_code = open("BOOKHDR");
        const RecordHandle book = buffer(by_code);
        ASSERT_EQ(begin_changes(), OK);
        ASSERT_EQ(get_record(by_code, book), OK);
        ASSERT_EQ(put_alpha(book, 3, "CHANGED IN THE GROUP"), OK);
        ASSERT_EQ(update_record(by_code, book), OK);
        EXPECT_EQ(delete_record(t), c.code);
        EXPECT_EQ(error_detail(), c.detail);
        ASSERT_EQ(put_long(book, 1, 99), OK);
        EXPECT_EQ(insert_record(by_code, book), c.code) << "a later change of the failed group";
        EXPECT_EQ(commit_changes(), c.code);
        EXPECT_EQ(error_detail(), c.detail);
        long n = 0;
        EXPECT_EQ(record_count(by_code, &n), OK);
        EXPECT_EQ(n, 600);
        ASSERT_EQ(exit_engine(), OK);
        EXPECT_EQ(bytes_of(dir.file(c.file)), damaged) << "nothing written";
        write_bytes(dir.file(c.file), sound);
    }
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(tk_test::engine_rows("BOOKHDR").size(), 600u);
    EXPECT_EQ(tk_test::engine_rows("BOOKHDR")[0][2], "ISBN-1") << "the failed group's change is not there";
}

// The rows the first block of the title index names are read at open
// (book 590, "BOOK 410", among them) and checked though they are not kept:
// a block of them whose keys are out of order refuses the table, in every
// order, naming its file.
TEST_F(BlockReading, ADamagedBlockThatAnIndexsFirstBlockNamesIsRefusedAtOpen) {
    std::vector<uint8_t> db = bytes_of(dir.file("BOOKHDR.DB"));
    const size_t hs = px::get_u16(&db[2]), bs = db[5] * 1024u, rs = px::get_u16(&db[0]);
    const std::string text(db.begin(), db.end());
    const size_t found = text.find("ISBN-590", hs);
    ASSERT_NE(found, std::string::npos);
    uint8_t* b = &db[hs + (found - hs) / bs * bs];
    std::swap_ranges(b + 6 + rs, b + 6 + 2 * rs, b + 6 + 3 * rs);
    write_bytes(dir.file("BOOKHDR.DB"), db);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    for (int order : {2, 0}) {
        TableHandle t = 0;
        EXPECT_EQ(open_table("BOOKHDR", &t, order, 0), ERR_TABLE_CORRUPT) << order;
        EXPECT_EQ(error_detail(), "BOOKHDR.DB: damaged") << order;
    }
}

// A row of the title index, past the first block, that its book does not
// hold ("BOOK 700A" for book 300's "BOOK 700", the index's order kept): the
// calls that read through it refuse it naming the index, as opening does
// for one in the first block; the table reads on in its own order.
TEST_F(BlockReading, AnIndexRowThatItsTableDoesNotHoldIsRefusedByTheCallThatReadsThroughIt) {
    std::vector<uint8_t> x = bytes_of(dir.file("BOOKHDR.X02"));
    const std::string text(x.begin(), x.end());
    const size_t at = text.find("BOOK 700");
    ASSERT_NE(at, std::string::npos);
    x[at + 8] = 'A';
    write_bytes(dir.file("BOOKHDR.X02"), x);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle by_title = open("BOOKHDR", 2);
    const RecordHandle r = buffer(by_title);
    ASSERT_EQ(goto_record(by_title, 301), OK);
    EXPECT_EQ(get_record(by_title, r), ERR_INDEX_CORRUPT);
    EXPECT_EQ(error_detail(), "BOOKHDR.X02: does not match its table");
    EXPECT_EQ(delete_record(by_title), ERR_INDEX_CORRUPT);
    const TableHandle by_code = open("BOOKHDR");
    EXPECT_EQ(codes(by_code, buffer(by_code)).size(), 600u);
    EXPECT_EQ(verify_table("BOOKHDR"), ERR_INDEX_CORRUPT);
}

// Opening reads of a secondary index no more than its .Xnn's header and
// first block: a damaged .Ynn is found when the index is first needed,
// by a read in its order or a change that must keep it, which fail
// naming it; the table reads on in its own order.
TEST_F(BlockReading, ADamagedSecondaryIndexFailsTheCallsThatNeedItNamingIt) {
    std::vector<uint8_t> y = bytes_of(dir.file("BOOKHDR.Y02"));
    y[px::get_u16(&y[2]) + 5] = 0x7F;  // the first block's count beyond its bytes
    write_bytes(dir.file("BOOKHDR.Y02"), y);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle by_title = open("BOOKHDR", 2);
    const RecordHandle r = buffer(by_title);
    EXPECT_EQ(get_record(by_title, r), ERR_INDEX_CORRUPT);
    EXPECT_EQ(error_detail(), "BOOKHDR.Y02: damaged");
    const TableHandle by_code = open("BOOKHDR");
    EXPECT_EQ(codes(by_code, r).size(), 600u);
    EXPECT_EQ(add_book(by_code, r, 601, "NOT KEPT"), ERR_INDEX_CORRUPT);
    ASSERT_EQ(exit_engine(), OK);
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle again = open("BOOKHDR");
    EXPECT_EQ(codes(again, buffer(again)).size(), 600u);
}

// A program may end (std::exit, a fatal error) with its tables open and
// blocks in the cache: the ending destroys them cleanly.
TEST_F(BlockReading, AProgramEndingWithItsTablesOpenEndsCleanly) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (init_engine_at(dir.path()) != OK) _exit(3);
        TableHandle t = 0;
        RecordHandle r = 0;
        if (open_table("BOOKHDR", &t, 2, 0) != OK || open_record_buffer(t, &r) != OK) _exit(4);
        for (ErrorCode e = first_record(t); e == OK; e = next_record(t))
            if (get_record(t, r) != OK) _exit(5);
        std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// A file cut short while the engine holds it open (a read-only mapping of
// it would fault): the call that reads a block past its end fails naming
// it.
TEST_F(BlockReading, AFileCutShortUnderTheEngineFailsTheReadNotTheProgram) {
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    ASSERT_EQ(get_record(t, r), OK);
    const std::vector<uint8_t> db = bytes_of(dir.file("BOOKHDR.DB"));
    ASSERT_EQ(::truncate(dir.file("BOOKHDR.DB").c_str(), off_t(px::get_u16(&db[2]) + 2 * 2048 + 100)), 0);
    ASSERT_EQ(goto_record(t, 295), OK);
    EXPECT_EQ(get_record(t, r), ERR_TABLE_CORRUPT);
    EXPECT_EQ(error_detail(), "BOOKHDR.DB: damaged");
}

// The cache keeping no more than the blocks of the call at hand: every
// order reads the same rows, and changes made meanwhile (blocks split,
// freed, written and read back) are all there at the next start, as an
// independent reader finds them.
TEST_F(BlockReading, EveryOrderReadsTheSameRowsHoweverFewBlocksAreKept) {
    auto all_orders = [&] {
        std::vector<std::vector<int>> out;
        for (int order : {0, 2, 4}) {
            const TableHandle t = open("BOOKHDR", order);
            out.push_back(codes(t, buffer(t)));
            EXPECT_EQ(close_table(t), OK);
        }
        return out;
    };
    ASSERT_EQ(init_engine_at(dir.path()), OK);
    const auto roomy = all_orders();
    EXPECT_GT(block_cache_bytes(), 0u);
    ASSERT_EQ(checkpoint(), OK);
    EXPECT_EQ(block_cache_bytes(), 0u) << "a checkpoint gives the blocks up";
    set_block_cache_limit(1);
    EXPECT_EQ(all_orders(), roomy);

    const TableHandle t = open("BOOKHDR");
    const RecordHandle r = buffer(t);
    for (int code = 61; code <= 90; ++code)
        ASSERT_EQ(add_book(t, r, code * 7 % 100 + 1000, "NEW " + std::to_string(code), code % 3), OK);
    for (int code = 1; code <= 24; ++code) {  // the first two blocks emptied
        ASSERT_EQ(put_long(r, 1, code), OK);
        ASSERT_EQ(search_key(t, r, 1, SEARCH_FIRST), OK);
        ASSERT_EQ(delete_record(t), OK);
    }
    ASSERT_EQ(put_long(r, 1, 40), OK);
    ASSERT_EQ(search_key(t, r, 1, SEARCH_FIRST), OK);
    ASSERT_EQ(get_record(t, r), OK);
    ASSERT_EQ(put_alpha(r, 2, "AAA FIRST BY TITLE"), OK);
    ASSERT_EQ(update_record(t, r), OK);
    const auto changed = all_orders();
    ASSERT_EQ(exit_engine(), OK);

    ASSERT_EQ(init_engine_at(dir.path()), OK);
    EXPECT_EQ(all_orders(), changed);
    EXPECT_EQ(changed[0].size(), 606u);
    EXPECT_EQ(changed[1].front(), 40);
    const auto db = tk_test::read_with_pxlib(dir.file("BOOKHDR.DB"));
    ASSERT_TRUE(db.ok) << db.error;
    EXPECT_EQ(db.rows, tk_test::engine_rows("BOOKHDR"));
    EXPECT_EQ(verify_table("BOOKHDR"), OK);
}

}  // namespace
