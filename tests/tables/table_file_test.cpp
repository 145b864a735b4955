// The block rules of a table file, without the engine: where inserts go,
// when blocks split or start, how freed blocks are reused, and that what it
// writes reads back with the same chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tables/table_file.h"

using namespace tables;

namespace {

// Keyed on an N field; 254-byte records in 1 KiB blocks: four rows a block.
TableFile small_table() {
    px::Header h;
    h.file_type = px::kKeyedData;
    h.block_kb = 1;
    h.key_fields = 1;
    h.fields = {{"K", px::kNumber, 8}, {"PAD", px::kAlpha, 246}};
    return TableFile::create(h, "T.DB", "T.PX");
}

std::string row(int key) {
    std::string r(254, '\0');
    px::encode_double(key, reinterpret_cast<uint8_t*>(r.data()));
    r[8] = 'x';
    return r;
}

int key_of(std::string_view r) {
    double d = 0;
    px::decode_double(reinterpret_cast<const uint8_t*>(r.data()), &d);
    return int(d);
}

TableFile::Placement put(TableFile& t, int key) {
    const std::string r = row(key);
    return t.insert(t.lower_bound(r, 8), r);
}

// Block numbers in chain order, each with its keys.
std::vector<std::pair<int, std::vector<int>>> layout(const TableFile& t) {
    std::vector<std::pair<int, std::vector<int>>> out;
    for (size_t ci = 0; ci < t.chain().size(); ++ci) {
        std::vector<int> keys;
        for (size_t i = 0; i < t.chain()[ci].count; ++i) keys.push_back(key_of(t.block_row(ci, i)));
        out.push_back({t.chain()[ci].number, keys});
    }
    return out;
}

// Applies the pending changes to in-memory files and reads them back.
void write_and_reload(TableFile& t, std::vector<uint8_t>& db, std::vector<uint8_t>& px) {
    std::vector<FileChange> changes;
    t.pending_changes("T.DB", "T.PX", &changes);
    for (const auto& c : changes) {
        auto& file = c.path == "T.DB" ? db : px;
        file.resize(c.new_length);
        for (const auto& r : c.regions) std::memcpy(file.data() + r.offset, r.data(), r.size());
    }
    t.written();
    FileImage image{std::unique_ptr<uint8_t[]>(new uint8_t[db.size()]), db.size()};
    std::memcpy(image.bytes.get(), db.data(), db.size());
    TableFile back;
    ASSERT_EQ(TableFile::load(std::move(image), px.data(), px.size(), &back), OK);
    EXPECT_EQ(layout(back), layout(t));
}

using Layout = std::vector<std::pair<int, std::vector<int>>>;

TEST(TableFileBlocks, InsertsSplitsAppendsAndFreedBlocks) {
    TableFile t = small_table();
    std::vector<uint8_t> db, px;
    for (int k : {10, 20, 30, 40}) put(t, k);
    EXPECT_EQ(layout(t), (Layout{{1, {10, 20, 30, 40}}}));

    // after the last row of a full last block: a new block
    put(t, 50);
    EXPECT_EQ(layout(t), (Layout{{1, {10, 20, 30, 40}}, {2, {50}}}));
    write_and_reload(t, db, px);

    // into the full block of the preceding row: split in half, the new block
    // chained after it though it comes last in the file
    const auto placed = put(t, 25);
    EXPECT_EQ(layout(t), (Layout{{1, {10, 20, 25}}, {3, {30, 40}}, {2, {50}}}));
    EXPECT_EQ(placed.block, 1);
    EXPECT_EQ(placed.moved_to, 3);
    ASSERT_EQ(placed.moved.size(), 2u);
    EXPECT_EQ(key_of(placed.moved[0]), 30);
    write_and_reload(t, db, px);

    // before the first row: into the first block
    put(t, 5);
    EXPECT_EQ(layout(t), (Layout{{1, {5, 10, 20, 25}}, {3, {30, 40}}, {2, {50}}}));

    // an emptied block leaves the chain and goes on the free list
    t.erase(t.find(row(50)));
    EXPECT_EQ(layout(t), (Layout{{1, {5, 10, 20, 25}}, {3, {30, 40}}}));
    EXPECT_EQ(t.header().file_blocks, 3);
    write_and_reload(t, db, px);

    // the freed block is the next one used
    for (int k : {45, 60, 70}) put(t, k);
    EXPECT_EQ(layout(t), (Layout{{1, {5, 10, 20, 25}}, {3, {30, 40, 45, 60}}, {2, {70}}}));
    EXPECT_EQ(t.header().file_blocks, 3);
    write_and_reload(t, db, px);

    // a split where the preceding row lands in the second half, and the new one with it
    put(t, 27);
    EXPECT_EQ(layout(t), (Layout{{1, {5, 10}}, {4, {20, 25, 27}}, {3, {30, 40, 45, 60}}, {2, {70}}}));
    write_and_reload(t, db, px);
}

// Rows found by place and by key, and a block's rows by its number, stay
// right through many inserts and deletes in any place: blocks split,
// added at the end, emptied and taken out of the chain, and the counts
// before each block followed through all of it; what is written now and
// then reads back as it was.
TEST(TableFileBlocks, PlacesAndKeysHoldThroughSplitsAndEmptiedBlocks) {
    TableFile t = small_table();
    std::vector<uint8_t> db, px;
    std::vector<int> keys;  // what the file must hold, in order
    uint64_t r = 7;
    auto next = [&r] { return r = r * 6364136223846793005ull + 1442695040888963407ull, int(r >> 40); };
    for (int step = 0; step < 3000; ++step) {
        const int pick = next();
        const bool grow = step < 1200 || pick % 3 != 0;
        if (grow || keys.empty()) {
            // now and then a key past every other, as an append
            const int k = pick % 5 == 0 ? (keys.empty() ? 1 : keys.back() + 1) : pick % 100000;
            if (std::binary_search(keys.begin(), keys.end(), k)) continue;
            keys.insert(std::lower_bound(keys.begin(), keys.end(), k), k);
            put(t, k);
        } else {
            const size_t at = size_t(pick) % keys.size();
            keys.erase(keys.begin() + long(at));
            t.erase(at);
        }
        ASSERT_EQ(t.size(), keys.size());
        if (step % 300 == 299) write_and_reload(t, db, px);
        if (keys.empty()) continue;
        for (size_t probe : {size_t(0), keys.size() - 1, size_t(next()) % keys.size()}) {
            ASSERT_EQ(key_of(t.row(probe)), keys[probe]) << "step " << step;
            const std::string wanted = row(keys[probe]);
            ASSERT_EQ(t.find_near(wanted, t.block_of(probe)), probe) << "step " << step;
            ASSERT_EQ(t.lower_bound(wanted, 8), probe) << "step " << step;
        }
    }
    EXPECT_GT(t.chain().size(), 100u);
}

// Block numbers are 16 bits: a file holds at most 65,535 blocks. The block
// that makes it 65,535 is made; past it an insert that could need a new
// block is refused (the engine answers ERR_TABLE_FULL), until a freed block
// is there to take. (The header is set to 65,534 blocks without making
// them: their rows play no part.)
TEST(TableFileBlocks, TheLimitOf65535BlocksIsRefusedAtItsEdgeNotWrapped) {
    TableFile t = small_table();
    for (int k : {10, 20, 30, 40}) put(t, k);
    t.header().file_blocks = 65534;
    ASSERT_TRUE(t.can_insert());
    EXPECT_EQ(put(t, 50).block, 65535);  // after the last row of a full block: a new one
    EXPECT_EQ(t.header().file_blocks, 65535);
    EXPECT_FALSE(t.can_insert());
    t.erase(t.find(row(50)));  // its block freed
    ASSERT_TRUE(t.can_insert());
    EXPECT_EQ(put(t, 60).block, 65535);
    EXPECT_EQ(t.header().file_blocks, 65535);
    EXPECT_FALSE(t.can_insert());
}

TEST(TableFileBlocks, ManyBlocksNeedAnIndexOfTwoLevels) {
    TableFile t = small_table();
    std::vector<uint8_t> db, px;
    // (1024 - 6) / 14 = 72 index entries a block
    for (int k = 1; k <= 4 * 100; ++k) put(t, k);
    write_and_reload(t, db, px);
    EXPECT_EQ(px[0x20], 2);  // index levels
    for (int k = 1; k <= 400; k += 2) t.erase(t.find(row(k)));
    write_and_reload(t, db, px);
}

// The rows under each entry of an index file's upper levels, read from its
// bytes as the format lays them out (a block: the next and previous block,
// the entries' bytes beyond the first, then entries of the key, the block
// below and the rows under it, both big-endian with the sign bit flipped):
// "" when every entry above the lowest level counts the rows of the entries
// under it (capped at 32,767, as this engine stores them), else the first
// that does not.
std::string upper_counts_disagree(const std::vector<uint8_t>& px, size_t key_len) {
    auto u16 = [&](size_t at) { return size_t(px.at(at) | px.at(at + 1) << 8); };
    auto number = [&](size_t at) { return size_t((px.at(at) << 8 | px.at(at + 1)) ^ 0x8000); };
    const size_t entry = u16(0), header = u16(2), block = size_t(px.at(5)) * 1024;
    std::string bad;
    // The rows under block n of the given level (1: the lowest).
    std::function<size_t(size_t, int)> rows = [&](size_t n, int level) {
        const size_t at = header + (n - 1) * block, entries = u16(at + 4) / entry + 1;
        size_t sum = 0;
        for (size_t i = 0; i < entries; ++i) {
            const size_t e = at + 6 + i * entry, count = number(e + key_len + 2);
            if (level > 1) {
                const size_t under = std::min<size_t>(rows(number(e + key_len), level - 1), 32767);
                if (under != count && bad.empty())
                    bad = "level " + std::to_string(level) + ", block " + std::to_string(n) + ", entry " +
                          std::to_string(i) + ": counts " + std::to_string(count) + ", has " + std::to_string(under);
            }
            sum += count;
        }
        return sum;
    };
    rows(u16(0x1E), px.at(0x20));
    return bad;
}

// An index of two or three levels changed in place (a row taken from a
// block and one put into it, no block split or freed): every entry above
// the lowest level still counts the rows under it.
TEST(TableFileBlocks, UpperIndexLevelsKeepTheirCountsAfterAChangeInPlace) {
    struct Case {
        const char* what;
        int blocks;  // of four rows; 72 index entries a block
        int levels;
        int changed;  // the block whose second row is taken, then replaced
    };
    const Case cases[] = {
        {"two levels, the second lowest-level block", 100, 2, 80},
        {"three levels, under the root's second entry", 72 * 72 + 1, 3, 72 * 72 + 1},
        {"three levels, the second entry of the middle level", 72 * 72 + 1, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFile t = small_table();
        std::vector<uint8_t> db, px;
        for (int k = 1; k <= 4 * c.blocks; ++k) put(t, 10 * k);
        write_and_reload(t, db, px);
        ASSERT_EQ(px[0x20], c.levels);
        EXPECT_EQ(upper_counts_disagree(px, 8), "");
        const int second = 10 * (4 * (c.changed - 1) + 2);
        t.erase(t.find(row(second)));
        write_and_reload(t, db, px);
        EXPECT_EQ(upper_counts_disagree(px, 8), "") << "after a row was taken";
        EXPECT_EQ(put(t, second + 5).block, c.changed);
        write_and_reload(t, db, px);
        EXPECT_EQ(upper_counts_disagree(px, 8), "") << "after a row was put in its place";
    }
}

}  // namespace

namespace {

// An index laid out otherwise than this engine lays it out (here a block
// whose link to the next differs) is written whole at the first change: no
// block of the other layout is left beside blocks of this one.
TEST(TableFileBlocks, AnIndexOfAnotherLayoutIsWrittenWholeAtTheFirstChange) {
    TableFile t = small_table();
    std::vector<uint8_t> db, px;
    for (int k = 1; k <= 4 * 100; ++k) put(t, k);
    write_and_reload(t, db, px);
    const size_t header = px::get_u16(&px[2]), block = 1024;
    const uint16_t link = px::get_u16(&px[header + block]);  // of block 2, the lowest level's first
    ASSERT_EQ(link, 3);
    px::put_u16(&px[header + block], 0);
    FileImage image{std::unique_ptr<uint8_t[]>(new uint8_t[db.size()]), db.size()};
    std::memcpy(image.bytes.get(), db.data(), db.size());
    TableFile other;
    ASSERT_EQ(TableFile::load(std::move(image), px.data(), px.size(), &other), OK);
    other.erase(other.find(row(301)));  // in the last lowest-level block (3), the layout kept
    write_and_reload(other, db, px);
    EXPECT_EQ(px::get_u16(&px[header + block]), link);
}

}  // namespace

namespace {

// Rows sorted by keys of any length: keys that agree in their first bytes
// (all 16 of them, or 15, or 8) are told apart by the bytes after, and bytes
// past the key do not count.
TEST(TableFileRows, RowsSortByTheirWholeKeyAndNoFurther) {
    struct Case {
        const char* what;
        size_t key_len;
        std::vector<std::string> rows;  // in key order; the row past the key_len bytes differs at random
    };
    const std::string same16 = "ABCDEFGHIJKLMNOP";
    const Case cases[] = {
        {"a key of 8 bytes", 8, {"AAAAAAAAzz", "AAAAAAABaa", "BAAAAAAAyy"}},
        {"differing in byte 15", 16, {same16.substr(0, 15) + "A-", same16.substr(0, 15) + "B-", "B" + same16}},
        {"agreeing in 16 bytes", 20, {same16 + "AAAAz", same16 + "AAABa", same16 + "BAAAa", "Z" + same16 + "AAA"}},
        {"a byte above 127",
         18,
         {same16 + '\x01' + 'A', same16 + '\x7F' + 'A', same16 + '\x80' + 'A', same16 + '\xFF' + 'A'}},
        {"equal keys", 17, {same16 + "AX", same16 + "AY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const uint8_t*> rows;
        for (const std::string& r : c.rows) rows.push_back(reinterpret_cast<const uint8_t*>(r.data()));
        for (size_t turn = 0; turn < 3; ++turn) {
            std::vector<const uint8_t*> shuffled(rows.rbegin(), rows.rend());
            std::rotate(shuffled.begin(), shuffled.begin() + long(turn % shuffled.size()), shuffled.end());
            TableFile::sort_rows(shuffled, c.key_len);
            for (size_t i = 0; i < rows.size(); ++i)
                EXPECT_EQ(std::memcmp(shuffled[i], rows[i], c.key_len), 0) << "row " << i << ", turn " << turn;
        }
    }
}

}  // namespace
