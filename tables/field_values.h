// The value of a field of any Paradox type (versions 3.0 to 7.x) in a typed
// form, decoded from the bytes of a record and, for blobs that the record
// does not hold whole, from the bytes of the table's .MB file: what the
// engine's get_value gives and the tools print. Nothing here touches the
// disk; every reader takes a length and checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tables/paradox_format.h"

namespace tables {

struct FieldValue {
    enum class Kind : uint8_t {
        Blank,
        Text,       // A, M, F: `text` in the table's code page (table_code_page)
        Integer,    // S, I, +: `integer`
        Number,     // N, $: `number`
        Decimal,    // #: `text`, the stored digits as a decimal number ("-1.23", "0.9999")
        Logical,    // L: `integer`, 0 or 1
        Date,       // D: `integer`, days counted from 0001-01-01 as day 1
        Time,       // T: `integer`, milliseconds since midnight
        Timestamp,  // @: `integer`, milliseconds counted from 0001-01-01 00:00 as day 1
        Bytes,      // Y, B, O, G: `text` holds the bytes (a graphic without its header)
    };
    Kind kind = Kind::Blank;
    std::string text;
    int64_t integer = 0;
    double number = 0;
    // Why a blob reads as blank though its record points to one (its .MB
    // missing or damaged); "" otherwise.
    std::string warning;
};

// ISO 8601 forms: "2018-01-31", "10:30:00" ("10:30:00.250" with
// milliseconds), "2020-02-01T01:00:01". Any value prints, years below 1
// and above 9999 included.
std::string date_text(int64_t days);
std::string time_text(int64_t milliseconds);
std::string timestamp_text(int64_t milliseconds);

namespace px {

// Whether the field's bytes are a blank value of its type.
bool is_blank_field(const Field& f, const uint8_t* bytes);

// The value of a field from its `f.size` bytes in a record. A blob (M, B,
// F, O, G) that blob_outside() places in the .MB gives Blank here: read it
// with blob_span and blob_value.
FieldValue decode_value(const Field& f, const uint8_t* bytes);

// Where in the .MB file a blob lies that its record does not hold whole.
struct BlobRef {
    uint64_t block = 0;   // offset of its block in the .MB (a multiple of 4 KiB)
    uint8_t index = 0;    // 0xFF: the block holds this blob alone; else its entry in a block of small blobs
    uint32_t length = 0;  // bytes of the blob
};
// False when the field is blank or its record holds the whole blob.
bool blob_outside(const Field& f, const uint8_t* bytes, BlobRef* ref);

// What blob_span needs of the start of a blob's block.
constexpr size_t kBlobBlockHead = 12 + 64 * 5;
// Where the blob's bytes lie in an .MB of `file_size` bytes, from `have`
// bytes of the start of its block (kBlobBlockHead, fewer at the file's
// end): false when they do not describe the blob (a block of another kind,
// lengths that disagree) or it reaches past the end of the file.
bool blob_span(const BlobRef& ref, const uint8_t* head, size_t have, uint64_t file_size, uint64_t* offset);
// The value of a blob field from the blob's bytes as blob_span places them.
FieldValue blob_value(const Field& f, std::string bytes);

}  // namespace px
}  // namespace tables
