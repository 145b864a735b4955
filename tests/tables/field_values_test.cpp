// The decoders of every field type on bytes made here: the edge values of
// each encoding, and blob references that point where no blob is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tables/field_values.h"

using namespace tables;

namespace {

using Kind = FieldValue::Kind;

px::Field field(uint8_t type, uint16_t size, uint8_t scale = 0) {
    px::Field f;
    f.name = std::string(1, 'F');
    f.type = type;
    f.size = size;
    f.scale = scale;
    return f;
}

std::vector<uint8_t> hex(const std::string& h) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(FieldValues, EachTypeDecodesItsEdgeValues) {
    struct Case {
        const char* what;
        px::Field f;
        std::string bytes;
        Kind kind;
        int64_t integer;
        std::string text;  // Decimal, or the ISO form of a date, time or timestamp
    } cases[] = {
        {"blank long", field(px::kLong, 4), "00000000", Kind::Blank, 0, ""},
        {"long 0", field(px::kLong, 4), "80000000", Kind::Integer, 0, ""},
        {"long -1", field(px::kLong, 4), "7fffffff", Kind::Integer, -1, ""},
        {"autoincrement", field(px::kAutoIncrement, 4), "80000003", Kind::Integer, 3, ""},
        {"logical false", field(px::kLogical, 1), "80", Kind::Logical, 0, ""},
        {"logical true", field(px::kLogical, 1), "81", Kind::Logical, 1, ""},
        {"date 2018-01-01", field(px::kDate, 4), "800b3db7", Kind::Date, 736695, "2018-01-01"},
        {"date 0001-01-01", field(px::kDate, 4), "80000001", Kind::Date, 1, "0001-01-01"},
        {"date 2000-02-29", field(px::kDate, 4), "800B2443", Kind::Date, 730179, "2000-02-29"},
        {"time with milliseconds", field(px::kTime, 4), "800000FA", Kind::Time, 250, "00:00:00.250"},
        {"timestamp", field(px::kTimestamp, 8), "c2ccf98acb193400", Kind::Timestamp, 63716202001000,
         "2020-02-01T01:00:01"},
        {"bcd 1.23", field(px::kBcd, 17, 2), "c2" + std::string(29, '0') + "123", Kind::Decimal, 0, "1.23"},
        {"bcd -1.23", field(px::kBcd, 17, 2), "42" + std::string(29, 'f') + "edc", Kind::Decimal, 0, "-1.23"},
        {"bcd zero", field(px::kBcd, 17, 0), "c0" + std::string(32, '0'), Kind::Decimal, 0, "0"},
        {"bcd rubbish after a double's digits", field(px::kBcd, 17, 32), "e01229999999999999980b00e00000bf4a",
         Kind::Decimal, 0, "0.123"},
        {"bcd 32 whole digits", field(px::kBcd, 17, 0), "c012345678901234567890123456789012", Kind::Decimal, 0,
         "12345678901234567890123456789012"},
        {"blank bcd", field(px::kBcd, 17, 2), "00" + std::string(31, '0') + "1", Kind::Blank, 0, ""},
        {"bytes", field(px::kBytes, 3), "000100", Kind::Bytes, 0, ""},
        {"blank bytes", field(px::kBytes, 3), "000000", Kind::Blank, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = hex(c.bytes);
        b.resize(c.f.size);
        const FieldValue v = px::decode_value(c.f, b.data());
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(px::is_blank_field(c.f, b.data()), c.kind == Kind::Blank);
        if (c.kind == Kind::Integer || c.kind == Kind::Logical) {
            EXPECT_EQ(v.integer, c.integer);
        }
        if (c.kind == Kind::Decimal) {
            EXPECT_EQ(v.text, c.text);
        }
        if (c.kind == Kind::Date) {
            EXPECT_EQ(date_text(v.integer), c.text);
        }
        if (c.kind == Kind::Time) {
            EXPECT_EQ(time_text(v.integer), c.text);
        }
        if (c.kind == Kind::Timestamp) {
            EXPECT_EQ(timestamp_text(v.integer), c.text);
        }
        if (c.kind == Kind::Bytes) {
            EXPECT_EQ(v.text, std::string("\0\1\0", 3));
        }
    }
    EXPECT_EQ(date_text(0), "0000-12-31");
    EXPECT_EQ(time_text(-1), "23:59:59.999");
}

// A memo field of 10 bytes of text and the pointer: a memo that fits is
// read from the record, a longer one from its block, found only where the
// block and the pointer agree.
TEST(FieldValues, BlobsAreReadWhereTheirPointerAndTheirBlockAgree) {
    const px::Field memo = field(px::kMemo, 20);
    auto record = [](uint32_t offset, uint32_t length, const char* leader) {
        std::vector<uint8_t> b(20, 0);
        std::memcpy(b.data(), leader, std::strlen(leader));
        px::put_u32(&b[10], offset);
        px::put_u32(&b[14], length);
        return b;
    };
    const std::vector<uint8_t> short_memo = record(0, 5, "hello");
    px::BlobRef ref;
    EXPECT_FALSE(px::blob_outside(memo, short_memo.data(), &ref));
    EXPECT_EQ(px::decode_value(memo, short_memo.data()).text, "hello");

    // an .MB of a header block and one block of small blobs: entry 2 at 0x150, 21 bytes
    std::vector<uint8_t> mb(8192, 0);
    mb[4096] = 3;
    const size_t entry = 4096 + 12 + 2 * 5;
    mb[entry] = 0x15;
    mb[entry + 1] = 2;
    mb[entry + 4] = 5;
    std::memcpy(&mb[4096 + 0x150], "twenty-one characters", 21);
    const std::vector<uint8_t> long_memo = record(4096 + 2, 21, "twenty-one");
    ASSERT_TRUE(px::blob_outside(memo, long_memo.data(), &ref));
    uint64_t at = 0;
    ASSERT_TRUE(px::blob_span(ref, &mb[4096], px::kBlobBlockHead, mb.size(), &at));
    EXPECT_EQ(px::blob_value(memo, std::string(reinterpret_cast<char*>(&mb[at]), 21)).text, "twenty-one characters");

    struct Bad {
        const char* what;
        px::BlobRef ref;
        size_t file_size;
    } bad[] = {
        {"another length", {4096, 2, 22}, mb.size()},
        {"another entry", {4096, 3, 21}, mb.size()},
        {"an entry past the table", {4096, 64, 21}, mb.size()},
        {"a single blob's index", {4096, 0xFF, 21}, mb.size()},
        {"the file ending first", {4096, 2, 21}, 4096 + 0x150 + 20},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(px::blob_span(b.ref, &mb[4096], px::kBlobBlockHead, b.file_size, &at));
    }
    mb[4096] = 4;  // a free block
    EXPECT_FALSE(px::blob_span(ref, &mb[4096], px::kBlobBlockHead, mb.size(), &at));
}

}  // namespace
