#include "tables/paradox_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tables::px {

namespace {

// Offsets in the common header.
constexpr size_t kRecordSize = 0x00, kHeaderSize = 0x02, kFileType = 0x04, kBlockKb = 0x05, kNumRecords = 0x06,
                 kUsedBlocks = 0x0A, kFileBlocks = 0x0C, kFirstBlock = 0x0E, kLastBlock = 0x10, kIndexField = 0x15,
                 kIndexRoot = 0x1E, kIndexLevels = 0x20, kNumFields = 0x21, kKeyFields = 0x23, kEncryption1 = 0x25,
                 kChangeCount1 = 0x2D, kChangeCount2 = 0x2E, kVersion = 0x39, kMaxBlocks = 0x3A, kFixed3E = 0x3E,
                 kFirstFree = 0x4D, kRealHeaderSize = 0x51, kFixed56 = 0x56;
constexpr size_t kCommonHeaderEnd = 0x58;
// Offsets in the data header that versions 4.x and later add to data files.
constexpr size_t kVersion3 = 0x58, kVersion4 = 0x5A, kEncryption2 = 0x5C, kUpdateTime = 0x60, kHiFieldId = 0x64,
                 kCodePage = 0x6A, kFixed6C = 0x6C;
constexpr size_t kDataHeaderEnd = 0x78;
constexpr uint32_t kNoEncryption = 0xFF00FF00u;

bool has_data_header(uint8_t file_type, uint8_t version) { return !is_index_type(file_type) && version >= 5; }

// The bytes a field of the type takes in a record for its descriptor's
// size byte; 0 for a type or size no Paradox version writes.
uint16_t stored_size(uint8_t type, uint8_t descriptor) {
    switch (type) {
        case kAlpha:
        case kBytes: return descriptor >= 1 ? descriptor : 0;
        case kShort: return descriptor == 2 ? 2 : 0;
        case kDate:
        case kLong:
        case kTime:
        case kAutoIncrement: return descriptor == 4 ? 4 : 0;
        case kMoney:
        case kNumber:
        case kTimestamp: return descriptor == 8 ? 8 : 0;
        case kLogical: return descriptor == 1 ? 1 : 0;
        case kBcd: return descriptor <= 32 ? kBcdSize : 0;
        case kMemo:
        case kBlob:
        case kFormattedMemo:
        case kOle:
        case kGraphic: return descriptor >= kBlobPointerSize ? descriptor : 0;
        default: return 0;
    }
}

uint8_t descriptor_of(const Field& f) { return f.type == kBcd ? f.scale : uint8_t(f.size); }

bool valid_version(uint8_t version) { return version >= 3 && version <= 12; }

// The NUL-ended text at `at`, if it ends before `end`; else "".
std::string text_at(const uint8_t* d, size_t at, size_t end) {
    for (size_t i = at; i < end; ++i)
        if (d[i] == 0) return std::string(reinterpret_cast<const char*>(d + at), i - at);
    return "";
}

// Sort orders whose names say the character set they sort, where the
// header's code page does not.
struct SortOrderCodePage {
    const char* name;
    uint16_t code_page;
};
constexpr SortOrderCodePage kSortOrderCodePages[] = {
    {"BLROM800", kCodePageRoman8},
};

}  // namespace

size_t table_name_length(uint8_t version) { return version >= 12 ? 261 : 79; }

uint16_t code_page_of_sort_order(const std::string& name) {
    for (const auto& s : kSortOrderCodePages)
        if (name == s.name) return s.code_page;
    return 0;
}

bool writable_type(uint8_t type) { return type == kAlpha || type == kShort || type == kMoney || type == kNumber; }

bool is_blob_type(uint8_t type) {
    return type == kMemo || type == kBlob || type == kFormattedMemo || type == kOle || type == kGraphic;
}

const char* type_name(uint8_t type) {
    switch (type) {
        case kAlpha: return "alphanumeric";
        case kShort: return "short integer";
        case kMoney: return "money";
        case kNumber: return "number";
        case kDate: return "date";
        case kLong: return "long integer";
        case kLogical: return "logical";
        case kMemo: return "memo";
        case kBlob: return "binary";
        case kFormattedMemo: return "formatted memo";
        case kOle: return "OLE";
        case kGraphic: return "graphic";
        case kTime: return "time";
        case kTimestamp: return "timestamp";
        case kAutoIncrement: return "autoincrement";
        case kBcd: return "BCD";
        case kBytes: return "bytes";
        default: return "unknown";
    }
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool is_index_type(uint8_t file_type) { return file_type == kPrimaryIndex || file_type == kSecondaryIndex; }

ErrorCode parse_header(const uint8_t* d, size_t len, bool index_file, Header* out) {
    const ErrorCode corrupt = index_file ? ERR_INDEX_CORRUPT : ERR_TABLE_CORRUPT;
    if (d == nullptr || len < kCommonHeaderEnd) return corrupt;
    Header h;
    h.record_size = get_u16(d + kRecordSize);
    h.header_size = get_u16(d + kHeaderSize);
    h.file_type = d[kFileType];
    h.block_kb = d[kBlockKb];
    h.num_records = get_u32(d + kNumRecords);
    h.used_blocks = get_u16(d + kUsedBlocks);
    h.file_blocks = get_u16(d + kFileBlocks);
    h.first_block = get_u16(d + kFirstBlock);
    h.last_block = get_u16(d + kLastBlock);
    h.index_field = d[kIndexField];
    h.index_root = get_u16(d + kIndexRoot);
    h.index_levels = d[kIndexLevels];
    h.key_fields = get_u16(d + kKeyFields);
    h.version = d[kVersion];
    h.first_free = get_u16(d + kFirstFree);
    const uint16_t num_fields = get_u16(d + kNumFields);

    if (h.file_type > kSecondaryData || is_index_type(h.file_type) != index_file) return corrupt;
    if (!valid_version(h.version)) return ERR_UNSUPPORTED_TABLE;
    if (h.block_kb < 1 || h.block_kb > 32) return corrupt;
    if (h.header_size < kCommonHeaderEnd || h.header_size > len || h.record_size == 0) return corrupt;
    if (num_fields == 0 || num_fields > 255 || h.key_fields > num_fields) return corrupt;

    const bool data_header = has_data_header(h.file_type, h.version);
    const uint32_t enc1 = get_u32(d + kEncryption1);
    if (enc1 != 0 && enc1 != kNoEncryption) return ERR_UNSUPPORTED_TABLE;
    size_t pos = kCommonHeaderEnd;
    if (data_header) {
        if (h.header_size < kDataHeaderEnd) return corrupt;
        if (get_u32(d + kEncryption2) != 0) return ERR_UNSUPPORTED_TABLE;
        h.code_page = get_u16(d + kCodePage);
        h.update_time = get_u32(d + kUpdateTime);
        pos = kDataHeaderEnd;
    }
    if (pos + size_t(num_fields) * 2 > h.header_size) return corrupt;
    size_t sum = 0;
    bool unsupported = false;
    for (size_t i = 0; i < num_fields; ++i) {
        Field f;
        f.type = d[pos + 2 * i];
        f.size = stored_size(f.type, d[pos + 2 * i + 1]);
        if (f.type == kBcd) f.scale = d[pos + 2 * i + 1];
        if (f.size == 0) unsupported = true;
        sum += f.size;
        h.fields.push_back(f);
    }
    if (unsupported) return ERR_UNSUPPORTED_FIELD_TYPE;
    if (sum + (index_file ? 6 : 0) != h.record_size) return corrupt;
    pos += size_t(num_fields) * 2;
    if (!index_file) {
        // table name pointer, field name pointers, table name, field names
        pos += 4 + size_t(num_fields) * 4 + table_name_length(h.version);
        for (auto& f : h.fields) {
            size_t end = pos;
            while (end < h.header_size && d[end] != 0) ++end;
            if (end >= h.header_size) return corrupt;
            f.name.assign(reinterpret_cast<const char*>(d + pos), end - pos);
            pos = end + 1;
        }
        // then, from 4.x on, the field numbers and the sort order's name
        if (data_header && h.code_page == 0)
            h.code_page = code_page_of_sort_order(text_at(d, pos + size_t(num_fields) * 2, h.header_size));
    }
    if (h.code_page == 0) h.code_page = kCodePage437;
    h.raw.assign(d, d + h.header_size);
    *out = std::move(h);
    return OK;
}

std::string refusal_reason(const uint8_t* d, size_t len) {
    if (d == nullptr || len < kCommonHeaderEnd) return "";
    const uint8_t version = d[kVersion];
    if (!valid_version(version)) return "version byte " + std::to_string(version) + ", of no Paradox version";
    const uint32_t enc1 = get_u32(d + kEncryption1);
    const bool data_header = has_data_header(d[kFileType], version) && len >= kDataHeaderEnd;
    if ((enc1 != 0 && enc1 != kNoEncryption) || (data_header && get_u32(d + kEncryption2) != 0))
        return "encrypted (it has a password); save it without one in the program that made it";
    const size_t pos = data_header ? kDataHeaderEnd : kCommonHeaderEnd;
    const size_t fields = get_u16(d + kNumFields);
    for (size_t i = 0; i < fields && pos + 2 * i + 1 < len; ++i)
        if (stored_size(d[pos + 2 * i], d[pos + 2 * i + 1]) == 0) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", d[pos + 2 * i]);
            return "field " + std::to_string(i + 1) + " has type " + code + " of size " +
                   std::to_string(d[pos + 2 * i + 1]) + ", of no Paradox version";
        }
    return "";
}

void render_new_header(Header& h, const std::string& table_name) {
    const bool index_file = is_index_type(h.file_type);
    const bool data_header = has_data_header(h.file_type, h.version);
    std::vector<uint8_t> b(kDataHeaderEnd, 0);
    const size_t nf = h.fields.size();
    size_t record = index_file ? 6 : 0;
    for (const auto& f : h.fields) record += f.size;
    h.record_size = uint16_t(record);
    size_t pos = data_header ? kDataHeaderEnd : kCommonHeaderEnd;
    b.resize(pos);
    for (const auto& f : h.fields) {
        b.push_back(f.type);
        b.push_back(descriptor_of(f));
    }
    b.insert(b.end(), 4, 0);  // table name pointer
    if (!index_file) b.insert(b.end(), nf * 4, 0);
    const size_t name_length = table_name_length(h.version);
    std::string tn = table_name.substr(0, name_length - 1);
    b.insert(b.end(), tn.begin(), tn.end());
    b.insert(b.end(), name_length - tn.size(), 0);
    size_t names_len = 0;
    if (!index_file) {
        for (const auto& f : h.fields) {
            b.insert(b.end(), f.name.begin(), f.name.end());
            b.push_back(0);
            names_len += f.name.size() + 1;
        }
        if (h.version >= 5) {
            // field numbers, then the sort order's name
            for (size_t i = 0; i < nf; ++i) {
                uint16_t n = uint16_t(i + 1);
                if (h.file_type == kSecondaryData && i == 0) n = h.index_field;
                b.push_back(uint8_t(n));
                b.push_back(uint8_t(n >> 8));
            }
            const char* sort = "ascii";
            b.insert(b.end(), sort, sort + 6);
        }
    }
    const size_t used = b.size();
    size_t total = used;
    if (h.version >= 5 || index_file) total = (used + 0x7FF) / 0x800 * 0x800;
    b.resize(total, 0);
    h.header_size = uint16_t(total);
    put_u16(&b[kRecordSize], h.record_size);
    put_u16(&b[kHeaderSize], h.header_size);
    put_u16(&b[kNumFields], uint16_t(nf));
    b[kVersion] = h.version;
    put_u16(&b[kRealHeaderSize], uint16_t(used));
    if (!index_file) {
        put_u32(&b[kEncryption1], kNoEncryption);
        b[kChangeCount1] = 2;
        b[kChangeCount2] = 1;
        b[kFixed3E] = 0x1f;
        b[kFixed3E + 1] = 0x0f;
        b[kFixed56] = 0x20;
    }
    if (data_header) {
        const uint16_t vid = uint16_t(0x0100 | h.version);
        put_u16(&b[kVersion3], vid);
        put_u16(&b[kVersion4], vid);
        h.update_time = uint32_t(std::time(nullptr));
        put_u32(&b[kUpdateTime], h.update_time);
        put_u16(&b[kHiFieldId], uint16_t(nf + 1));
        put_u16(&b[kCodePage], h.code_page);
        b[kFixed6C] = 1;
        b[kFixed6C + 1] = 1;
        put_u16(&b[kFixed6C + 2], uint16_t(0x18 + nf * 8 + 4 + name_length + names_len + 8));
    }
    h.raw = std::move(b);
    patch_header(h);
}

void patch_header(Header& h) {
    if (h.raw.size() >= kCommonHeaderEnd) patch_header_bytes(h, h.raw.data());
}

void patch_header_bytes(const Header& h, uint8_t* b) {
    b[kFileType] = h.file_type;
    b[kBlockKb] = h.block_kb;
    put_u32(b + kNumRecords, h.num_records);
    put_u16(b + kUsedBlocks, h.used_blocks);
    put_u16(b + kFileBlocks, h.file_blocks);
    put_u16(b + kFirstBlock, h.first_block);
    put_u16(b + kLastBlock, h.last_block);
    put_u16(b + kMaxBlocks, h.file_blocks);
    b[kIndexField] = h.index_field;
    put_u16(b + kIndexRoot, h.index_root);
    b[kIndexLevels] = h.index_levels;
    put_u16(b + kKeyFields, h.key_fields);
    put_u16(b + kFirstFree, h.first_free);
}

bool parse_type_string(const std::string& type, Field* f) {
    if (type == "N") {
        f->type = kNumber;
        f->size = 8;
        return true;
    }
    if (type == "$") {
        f->type = kMoney;
        f->size = 8;
        return true;
    }
    if (type == "S") {
        f->type = kShort;
        f->size = 2;
        return true;
    }
    if (type.size() >= 2 && (type[0] == 'A' || type[0] == 'a') && type.size() <= 4) {
        int n = 0;
        for (size_t i = 1; i < type.size(); ++i) {
            if (type[i] < '0' || type[i] > '9') return false;
            n = n * 10 + (type[i] - '0');
        }
        if (n < 1 || n > 255) return false;
        f->type = kAlpha;
        f->size = uint16_t(n);
        return true;
    }
    return false;
}

namespace {

// A type letter and its number ("A30"), built in a string of its own: a
// literal added to a temporary makes the optimising compiler warn of
// overlapping copies that cannot happen.
std::string letter_and_number(char letter, long number) {
    std::string type(1, letter);
    type += std::to_string(number);
    return type;
}

}  // namespace

std::string type_string(const Field& f) {
    switch (f.type) {
        case kAlpha: return letter_and_number('A', f.size);
        case kShort: return "S";
        case kMoney: return "$";
        case kNumber: return "N";
        case kDate: return "D";
        case kLong: return "I";
        case kLogical: return "L";
        case kTime: return "T";
        case kTimestamp: return "@";
        case kAutoIncrement: return "+";
        case kBcd: return letter_and_number('#', f.scale);
        case kBytes: return letter_and_number('Y', f.size);
        case kMemo: return letter_and_number('M', f.size - kBlobPointerSize);
        case kBlob: return letter_and_number('B', f.size - kBlobPointerSize);
        case kFormattedMemo: return letter_and_number('F', f.size - kBlobPointerSize);
        case kOle: return letter_and_number('O', f.size - kBlobPointerSize);
        case kGraphic: return letter_and_number('G', f.size - kBlobPointerSize);
        default: return "?";
    }
}

void encode_alpha(const std::string& text, uint8_t* out, size_t width) {
    std::memset(out, 0, width);
    std::memcpy(out, text.data(), std::min(width, text.size()));
}

std::string decode_alpha(const uint8_t* in, size_t width) {
    size_t n = 0;
    while (n < width && in[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(in), n);
}

void encode_short(int16_t value, uint8_t* out) {
    const uint16_t v = uint16_t(value) ^ 0x8000u;
    out[0] = uint8_t(v >> 8);
    out[1] = uint8_t(v);
}

bool decode_short(const uint8_t* in, int16_t* value) {
    const uint16_t v = uint16_t((in[0] << 8) | in[1]);
    if (v == 0) return false;
    *value = int16_t(v ^ 0x8000u);
    return true;
}

void encode_double(double value, uint8_t* out) {
    if (value == 0) value = 0;  // -0.0 is stored as 0
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if (bits >> 63) bits = ~bits;
    else bits |= uint64_t(1) << 63;
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(bits >> (56 - 8 * i));
}

bool decode_double(const uint8_t* in, double* value) {
    uint64_t bits = 0;
    std::memcpy(&bits, in, 8);
    bits = __builtin_bswap64(bits);  // stored high byte first
    if (bits == 0) return false;
    if (bits >> 63) bits &= ~(uint64_t(1) << 63);
    else bits = ~bits;
    std::memcpy(value, &bits, 8);
    return true;
}

bool is_blank_value(const uint8_t* in, size_t width) {
    for (size_t i = 0; i < width; ++i)
        if (in[i] != 0) return false;
    return true;
}

}  // namespace tables::px
