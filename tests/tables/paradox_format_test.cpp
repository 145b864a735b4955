// Value encoding and type strings of the format codec, and the headers of
// a new table byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "tables/engine.h"
#include "tables/file_system.h"
#include "tables/paradox_format.h"

using namespace tables::px;

namespace {

std::vector<uint8_t> dbl(double v) {
    std::vector<uint8_t> b(8);
    encode_double(v, b.data());
    return b;
}

std::vector<uint8_t> shrt(int16_t v) {
    std::vector<uint8_t> b(2);
    encode_short(v, b.data());
    return b;
}

TEST(ParadoxValues, KnownBytes) {
    EXPECT_EQ(shrt(1), (std::vector<uint8_t>{0x80, 0x01}));
    EXPECT_EQ(shrt(-1), (std::vector<uint8_t>{0x7F, 0xFF}));
    EXPECT_EQ(shrt(0), (std::vector<uint8_t>{0x80, 0x00}));
    EXPECT_EQ(dbl(1.0), (std::vector<uint8_t>{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dbl(-1.0), (std::vector<uint8_t>{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(dbl(0.0), (std::vector<uint8_t>{0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dbl(-0.0), dbl(0.0));
}

TEST(ParadoxValues, BlankIsDistinctFromZeroAndRoundTrips) {
    const uint8_t zero8[8] = {}, zero2[2] = {};
    double d = 42;
    int16_t s = 42;
    EXPECT_FALSE(decode_double(zero8, &d));
    EXPECT_FALSE(decode_short(zero2, &s));
    for (double v : {0.0, 1.0, -1.0, 1934.0, -123456.75, 2147483647.0, -2147483648.0}) {
        ASSERT_TRUE(decode_double(dbl(v).data(), &d));
        EXPECT_EQ(d, v);
    }
    for (int16_t v : {int16_t(0), int16_t(31), int16_t(-5), int16_t(32767), int16_t(-32767)}) {
        ASSERT_TRUE(decode_short(shrt(v).data(), &s));
        EXPECT_EQ(s, v);
    }
}

TEST(ParadoxValues, EncodedBytesSortLikeTheValues) {
    const std::vector<double> ordered = {-1e9, -2.5, -1, -0.5, 0, 0.25, 1, 2, 1e9};
    for (size_t i = 1; i < ordered.size(); ++i) EXPECT_LT(dbl(ordered[i - 1]), dbl(ordered[i])) << ordered[i];
    EXPECT_LT(std::vector<uint8_t>(8, 0), dbl(-1e300));  // blank sorts first
    EXPECT_LT(shrt(-300), shrt(-2));
    EXPECT_LT(shrt(-2), shrt(7));
    uint8_t a[5], b[5];
    encode_alpha("AB", a, 5);
    encode_alpha("ABC", b, 5);
    EXPECT_LT(std::memcmp(a, b, 5), 0);
    EXPECT_EQ(decode_alpha(b, 5), "ABC");
    encode_alpha("TOOLONG", a, 5);
    EXPECT_EQ(decode_alpha(a, 5), "TOOLO");
}

TEST(ParadoxTypes, TypeStrings) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t type;
        int size;
    } cases[] = {{"A1", true, kAlpha, 1}, {"A255", true, kAlpha, 255}, {"N", true, kNumber, 8}, {"S", true, kShort, 2},
                 {"$", true, kMoney, 8},  {"A0", false, 0, 0},         {"A256", false, 0, 0},   {"A", false, 0, 0},
                 {"I", false, 0, 0},      {"D", false, 0, 0},          {"A1x", false, 0, 0},    {"", false, 0, 0}};
    for (const auto& c : cases) {
        Field f;
        EXPECT_EQ(parse_type_string(c.text, &f), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(f.type, c.type) << c.text;
        EXPECT_EQ(f.size, c.size) << c.text;
        EXPECT_EQ(type_string(f), c.text);
    }
}

}  // namespace

namespace {

// One field of a file header as the format lays it out: where it stands,
// its bytes (words and longs low byte first) and what it is.
struct HeaderField {
    size_t at;
    std::vector<uint8_t> bytes;
    const char* what;
};

std::vector<uint8_t> word(unsigned v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); }

// A header of `size` bytes holding the fields, every other byte zero.
std::vector<uint8_t> laid_out(size_t size, const std::vector<HeaderField>& fields) {
    std::vector<uint8_t> h(size, 0);
    for (const HeaderField& f : fields) std::copy(f.bytes.begin(), f.bytes.end(), h.begin() + long(f.at));
    return h;
}

// The bytes where the two differ, each with the field it belongs to, for
// the failure's message.
std::string differences(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                        const std::vector<HeaderField>& fields) {
    std::string out;
    char line[64];
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const int g = i < got.size() ? got[i] : -1, w = i < want.size() ? want[i] : -1;
        if (g == w) continue;
        const char* what = "a byte the format leaves zero";
        for (const HeaderField& f : fields)
            if (i >= f.at && i < f.at + f.bytes.size()) what = f.what;
        std::snprintf(line, sizeof line, "\n  0x%03zX: %d, not %d, ", i, g, w);
        out += line + std::string(what);
    }
    return out;
}

// The headers of a new keyed table SHELF (CODE N, NAME A20, keyed on CODE),
// empty and with one row, byte for byte as the format lays out a table of
// version 4.x in code page 437: the common header (0x00 to 0x57), the data
// header of 4.x files (0x58 to 0x77), then the field types, the table
// name's and the field names' pointers (zero on disk), the table name in 79
// bytes, the field names, their numbers and the sort order's name. Where
// the format notes call a byte unknown, it holds what 4.x files of other
// writers hold there. Only the time the file was made (0x60) is the file's.
TEST(ParadoxHeaders, ANewTablesHeadersAreTheFormatsByteForByte) {
    constexpr size_t kFieldTypes = 0x78, kTableName = kFieldTypes + 2 * 2 + 4 + 2 * 4, kFieldNames = kTableName + 79,
                     kFieldNumbers = kFieldNames + 5 + 5, kSortOrder = kFieldNumbers + 2 * 2, kUsed = kSortOrder + 6;
    constexpr size_t kIndexFieldTypes = 0x58, kIndexName = kIndexFieldTypes + 2 + 4, kIndexUsed = kIndexName + 79;
    for (const unsigned rows : {0u, 1u}) {
        SCOPED_TRACE(rows ? "one row" : "empty");
        const unsigned blocks = rows;  // one 2 KiB block holds it
        const std::vector<HeaderField> db_fields = {
            {0x00, word(28), "record size: 8 + 20"},
            {0x02, word(0x800), "header size"},
            {0x04, {0}, "file type: data of a keyed table"},
            {0x05, {2}, "block size: 2 KiB"},
            {0x06, {uint8_t(rows), 0, 0, 0}, "records"},
            {0x0A, word(blocks), "blocks in use"},
            {0x0C, word(blocks), "blocks in the file"},
            {0x0E, word(blocks), "first block"},
            {0x10, word(blocks), "last block"},
            {0x21, word(2), "fields"},
            {0x23, word(1), "key fields"},
            {0x25, {0x00, 0xFF, 0x00, 0xFF}, "encryption of 3.x: $FF00FF00 from 4.x on"},
            {0x29, {0}, "sort order: ascii"},
            {0x2D, {2, 1}, "change counts"},
            {0x39, {9}, "version: 4.x"},
            {0x3A, word(blocks), "the most blocks: as the blocks in the file"},
            {0x3E, {0x1F, 0x0F}, "always $1F0F in data files"},
            {0x4D, word(0), "first free block: none"},
            {0x51, word(kUsed), "bytes of the header in use"},
            {0x56, {0x20}, "unknown: as 4.x files of other writers hold it"},
            {0x58, word(0x0109), "version again: 4.x"},
            {0x5A, word(0x0109), "version again: 4.x"},
            {0x5C, {0, 0, 0, 0}, "encryption: none"},
            {0x64, word(3), "highest field id: fields + 1"},
            {0x6A, word(437), "code page"},
            {0x6C, {1, 1}, "unknown: as 4.x files of other writers hold it"},
            {0x6E, word(0x18 + 2 * 8 + 4 + 79 + 10 + 8), "unknown: as 4.x files of other writers hold it"},
            {kFieldTypes, {0x06, 8, 0x01, 20}, "field types: N of 8 bytes, A of 20"},
            {kTableName, text("SHELF.DB"), "table name"},
            {kFieldNames, {'C', 'O', 'D', 'E', 0, 'N', 'A', 'M', 'E', 0}, "field names"},
            {kFieldNumbers, {1, 0, 2, 0}, "field numbers"},
            {kSortOrder, text("ascii"), "sort order name"},
        };
        const std::vector<HeaderField> px_fields = {
            {0x00, word(8 + 6), "record size: the key and three words"},
            {0x02, word(0x800), "header size"},
            {0x04, {1}, "file type: primary index"},
            {0x05, {2}, "block size: 2 KiB"},
            {0x06, {uint8_t(blocks), 0, 0, 0}, "records: one a data block"},
            {0x0A, word(blocks), "blocks in use"},
            {0x0C, word(blocks), "blocks in the file"},
            {0x0E, word(blocks), "first block"},
            {0x10, word(blocks), "last block"},
            {0x1E, word(1), "the root block"},
            {0x20, {uint8_t(blocks ? 1 : 0)}, "levels: none while empty"},
            {0x21, word(1), "fields: the key's"},
            {0x39, {9}, "version: 4.x"},
            {0x3A, word(blocks), "the most blocks"},
            {0x51, word(kIndexUsed), "bytes of the header in use"},
            {kIndexFieldTypes, {0x06, 8}, "field types: the key, N of 8 bytes"},
            {kIndexName, text("SHELF.PX"), "table name"},
        };

        tk_test::TempDir dir;
        ASSERT_EQ(tables::init_engine_at(dir.path()), tables::OK);
        const char* names[] = {"CODE", "NAME"};
        const char* types[] = {"N", "A20"};
        ASSERT_EQ(tables::create_table("SHELF", 2, names, types), tables::OK);
        const int key[] = {1};
        ASSERT_EQ(tables::add_key("SHELF", 1, key, tables::KEY_PRIMARY), tables::OK);
        if (rows) {
            tables::TableHandle t = 0;
            tables::RecordHandle r = 0;
            ASSERT_EQ(tables::open_table("SHELF", &t, 0, 0), tables::OK);
            ASSERT_EQ(tables::open_record_buffer(t, &r), tables::OK);
            EXPECT_EQ(tables::put_long(r, 1, 7), tables::OK);
            EXPECT_EQ(tables::put_alpha(r, 2, "SEVEN"), tables::OK);
            ASSERT_EQ(tables::insert_record(t, r), tables::OK);
        }
        ASSERT_EQ(tables::exit_engine(), tables::OK);
        for (const auto& [file, fields] : {std::pair{"SHELF.DB", &db_fields}, std::pair{"SHELF.PX", &px_fields}}) {
            const std::vector<uint8_t> want = laid_out(0x800, *fields);
            std::vector<uint8_t> got;
            ASSERT_EQ(tables::read_whole_file(dir.file(file), &got), tables::OK);
            got.resize(std::min<size_t>(got.size(), 0x800));
            if (std::string(file) == "SHELF.DB") std::fill(got.begin() + 0x60, got.begin() + 0x64, 0);
            EXPECT_TRUE(got == want) << file << ":" << differences(got, want, *fields);
        }
    }
}

}  // namespace
