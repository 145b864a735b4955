// The bytes of Paradox files: the header shared by .DB / .PX / .Xnn / .Ynn,
// field descriptors, data-block headers and the encoding of field values.
// Nothing here touches the disk; every reader takes a length and checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tables/error_codes.h"

namespace tables::px {

// File types as stored at offset 0x04.
enum FileType : uint8_t {
    kKeyedData = 0,     // .DB with a primary key
    kPrimaryIndex = 1,  // .PX
    kUnkeyedData = 2,   // .DB without a key
    kSecondaryDataNonInc = 3,
    kSecondaryIndex = 4,  // .Ynn
    kSecondaryData = 5,   // .Xnn (maintained)
};

// Field type bytes, with the type strings of type_string. The engine writes
// tables of the first four (writable_type); it reads them all.
enum FieldTypeCode : uint8_t {
    kAlpha = 0x01,          // A<n>: text, NUL-padded
    kShort = 0x03,          // S: 16-bit integer
    kMoney = 0x05,          // $: double
    kNumber = 0x06,         // N: double
    kDate = 0x02,           // D: days, 0001-01-01 being day 1
    kLong = 0x04,           // I: 32-bit integer
    kLogical = 0x09,        // L: 0x80 false, 0x81 true
    kMemo = 0x0C,           // M<n>: text in the .MB, its first n bytes in the record
    kBlob = 0x0D,           // B<n>: bytes in the .MB
    kFormattedMemo = 0x0E,  // F<n>: text in the .MB
    kOle = 0x0F,            // O<n>: bytes in the .MB
    kGraphic = 0x10,        // G<n>: a picture in the .MB behind a header of 8 bytes
    kTime = 0x14,           // T: milliseconds since midnight, 32-bit
    kTimestamp = 0x15,      // @: milliseconds, a double; its days counted as D counts them
    kAutoIncrement = 0x16,  // +: 32-bit integer
    kBcd = 0x17,            // #<d>: 32 decimal digits, d of them after the point, in 17 bytes
    kBytes = 0x18,          // Y<n>: n bytes
};
constexpr size_t kBcdSize = 17;
// Bytes at the end of a blob field that point into the .MB file.
constexpr size_t kBlobPointerSize = 10;

// Version byte at 0x39 that new files get (Paradox 4.x).
constexpr uint8_t kNewFileVersion = 9;
constexpr uint16_t kCodePage437 = 437;
// Roman-8, by the number registries of code pages give it: headers give it
// no number of their own, only its sort order's name
// (code_page_of_sort_order).
constexpr uint16_t kCodePageRoman8 = 1051;
constexpr size_t kBlockHeaderSize = 6;
// The bytes the header keeps the table's name in: 261 in 7.x files (version
// byte 12), 79 in the versions before.
size_t table_name_length(uint8_t version);

struct Field {
    std::string name;
    uint8_t type = kAlpha;
    uint16_t size = 0;  // bytes in the record
    uint8_t scale = 0;  // kBcd: digits after the point (its descriptor holds this, not the size)
};

// Whether the engine writes fields of the type (A, S, $, N); a table with
// another type is read only.
bool writable_type(uint8_t type);
bool is_blob_type(uint8_t type);  // M, B, F, O, G
// The type's name for a user ("long integer").
const char* type_name(uint8_t type);

// What the engine reads from and writes into a header. `raw` keeps the whole
// header as found (or as first rendered), so that rewriting a file keeps every
// byte the engine does not own, its version among them.
struct Header {
    uint16_t record_size = 0;
    uint16_t header_size = 0;
    uint8_t file_type = kUnkeyedData;
    uint8_t block_kb = 2;
    uint32_t num_records = 0;
    uint16_t used_blocks = 0;
    uint16_t file_blocks = 0;
    uint16_t first_block = 0;
    uint16_t last_block = 0;
    uint8_t index_field = 0;   // .Xnn: the indexed field
    uint16_t index_root = 0;   // .PX / .Ynn
    uint8_t index_levels = 0;  // .PX / .Ynn
    uint16_t key_fields = 0;
    uint8_t version = kNewFileVersion;
    uint16_t first_free = 0;
    // The code page of the file's text: the one its header gives, or where
    // that is 0, the one its sort order's name stands for, else 437.
    uint16_t code_page = kCodePage437;
    // Data and .Xnn files of 4.x and later: when the file was made (this
    // engine) or last changed (other Paradox software); 0 when it has none.
    uint32_t update_time = 0;
    std::vector<Field> fields;  // for index files: the key fields only
    std::vector<uint8_t> raw;

    size_t block_size() const { return size_t(block_kb) * 1024; }
};

bool is_index_type(uint8_t file_type);
// The code page whose characters a sort order of that name sorts
// ("BLROM800": Roman-8); 0 for a name that says none.
uint16_t code_page_of_sort_order(const std::string& name);

// Parses a header. Errors: ERR_TABLE_CORRUPT (or ERR_INDEX_CORRUPT when
// `index_file`), ERR_UNSUPPORTED_FIELD_TYPE (a type byte no Paradox version
// defines), ERR_UNSUPPORTED_TABLE (encrypted, or an unknown version).
ErrorCode parse_header(const uint8_t* data, size_t len, bool index_file, Header* out);
// Why parse_header refused the header with ERR_UNSUPPORTED_FIELD_TYPE or
// ERR_UNSUPPORTED_TABLE, in words for the user ("encrypted (it has a
// password)"); "" for a header it does not refuse so.
std::string refusal_reason(const uint8_t* data, size_t len);

// A fresh header for a file the engine creates, in `h.raw`; `table_name` is
// the file name stored in it. Fields, type, version, block size, key fields
// and index field are taken from `h`.
void render_new_header(Header& h, const std::string& table_name);

// Writes the counts, chain ends, free list, key and index fields of `h` into
// `h.raw`.
void patch_header(Header& h);
// The same into the first 0x58 bytes at `raw`.
void patch_header_bytes(const Header& h, uint8_t* raw);

// Parses a type string of a writable type ("A20", "N", "S", "$") into a
// field; false if invalid.
bool parse_type_string(const std::string& type, Field* field);
// The type string of any field: "A20", "N", "S", "$", "D", "I", "L", "T",
// "@", "+", "#2" (BCD with its digits after the point), "Y16" (bytes), and
// "M240", "B0", "F240", "O0", "G240" for blobs with the bytes of their
// leader in the record.
std::string type_string(const Field& field);

// --- value encoding ------------------------------------------------------
// Alpha: NUL-padded bytes (code page 437). Short: big-endian, sign bit
// flipped. Number/money: big-endian IEEE double, sign bit flipped for
// positive values, all bytes inverted for negative ones. All-zero bytes are a
// blank value, distinct from a stored 0.
void encode_alpha(const std::string& text, uint8_t* out, size_t width);
std::string decode_alpha(const uint8_t* in, size_t width);
void encode_short(int16_t value, uint8_t* out);
bool decode_short(const uint8_t* in, int16_t* value);  // false when blank
void encode_double(double value, uint8_t* out);
bool decode_double(const uint8_t* in, double* value);  // false when blank
bool is_blank_value(const uint8_t* in, size_t width);

uint16_t get_u16(const uint8_t* p);
uint32_t get_u32(const uint8_t* p);
void put_u16(uint8_t* p, uint16_t v);
void put_u32(uint8_t* p, uint32_t v);

}  // namespace tables::px
