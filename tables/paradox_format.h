// The bytes of Paradox files: the header shared by .DB / .PX / .Xnn / .Ynn,
// field descriptors, data-block headers and the encoding of field values.
// Nothing here touches the disk; every reader takes a length and checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tables/engine.h"

namespace tables::px {

// File types as stored at offset 0x04.
enum FileType : uint8_t {
    kKeyedData = 0,        // .DB with a primary key
    kPrimaryIndex = 1,     // .PX
    kUnkeyedData = 2,      // .DB without a key
    kSecondaryDataNonInc = 3,
    kSecondaryIndex = 4,   // .Ynn
    kSecondaryData = 5,    // .Xnn (maintained)
};

// Field type bytes.
enum FieldTypeCode : uint8_t { kAlpha = 0x01, kShort = 0x03, kMoney = 0x05, kNumber = 0x06 };

// Version byte at 0x39 that new files get (Paradox 4.x).
constexpr uint8_t kNewFileVersion = 9;
constexpr uint16_t kCodePage437 = 437;
constexpr size_t kBlockHeaderSize = 6;
constexpr size_t kTableNameLength = 79;

struct Field {
    std::string name;
    uint8_t type = kAlpha;
    uint16_t size = 0;  // bytes in the record
};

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
    uint8_t index_field = 0;      // .Xnn: the indexed field
    uint16_t index_root = 0;      // .PX / .Ynn
    uint8_t index_levels = 0;     // .PX / .Ynn
    uint16_t key_fields = 0;
    uint8_t version = kNewFileVersion;
    uint16_t first_free = 0;
    uint16_t code_page = kCodePage437;
    // Data and .Xnn files of 4.x and later: when the file was made (this
    // engine) or last changed (other Paradox software); 0 when it has none.
    uint32_t update_time = 0;
    std::vector<Field> fields;    // for index files: the key fields only
    std::vector<uint8_t> raw;

    size_t block_size() const { return size_t(block_kb) * 1024; }
};

bool is_index_type(uint8_t file_type);

// Parses a header. Errors: ERR_TABLE_CORRUPT (or ERR_INDEX_CORRUPT when
// `index_file`), ERR_UNSUPPORTED_FIELD_TYPE, ERR_UNSUPPORTED_TABLE.
ErrorCode parse_header(const uint8_t* data, size_t len, bool index_file, Header* out);

// A fresh header for a file the engine creates, in `h.raw`; `table_name` is
// the file name stored in it. Fields, type, version, block size, key fields
// and index field are taken from `h`.
void render_new_header(Header& h, const std::string& table_name);

// Writes the counts, chain ends, free list, key and index fields of `h` into
// `h.raw`.
void patch_header(Header& h);
// The same into the first 0x58 bytes at `raw`.
void patch_header_bytes(const Header& h, uint8_t* raw);

// Parses a type string ("A20", "N", "S", "$") into a field; false if invalid.
bool parse_type_string(const std::string& type, Field* field);
std::string type_string(const Field& field);

// --- value encoding ------------------------------------------------------
// Alpha: NUL-padded bytes (code page 437). Short: big-endian, sign bit
// flipped. Number/money: big-endian IEEE double, sign bit flipped for
// positive values, all bytes inverted for negative ones. All-zero bytes are a
// blank value, distinct from a stored 0.
void encode_alpha(const std::string& text, uint8_t* out, size_t width);
std::string decode_alpha(const uint8_t* in, size_t width);
void encode_short(int16_t value, uint8_t* out);
bool decode_short(const uint8_t* in, int16_t* value);   // false when blank
void encode_double(double value, uint8_t* out);
bool decode_double(const uint8_t* in, double* value);   // false when blank
bool is_blank_value(const uint8_t* in, size_t width);

uint16_t get_u16(const uint8_t* p);
uint32_t get_u32(const uint8_t* p);
void put_u16(uint8_t* p, uint16_t v);
void put_u32(uint8_t* p, uint32_t v);

}  // namespace tables::px
