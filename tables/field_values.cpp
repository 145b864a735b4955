#include "tables/field_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tables {

namespace {

constexpr int64_t kMillisecondsADay = 86400000;
// Day number (0001-01-01 being 1) of 1970-01-01.
constexpr int64_t kDayOf1970 = 719163;
// A graphic blob starts with a header of its own before the picture.
constexpr size_t kGraphicHeader = 8;
// .MB blocks: one blob alone in one or more 4 KiB blocks, or up to 64
// small blobs in one block, found through a table of 5-byte entries.
constexpr uint8_t kSingleBlob = 2, kSmallBlobs = 3;
constexpr size_t kMbBlock = 4096, kSingleHead = 9, kSmallTable = 12, kSmallEntries = 64;

// Big-endian bytes with the sign bit flipped, as Paradox stores D, I, T, +.
uint32_t stored_u32(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}
int32_t decode_long(const uint8_t* b) { return int32_t(stored_u32(b) ^ 0x80000000u); }

FieldValue integer_of(FieldValue::Kind kind, int64_t v) {
    FieldValue out;
    out.kind = kind;
    out.integer = v;
    return out;
}

// 32 decimal digits behind a byte of sign and scale; a negative value has
// its digits inverted. Some writers reckon with doubles and store a
// double's digits with rubbish after them, nibbles
// above 9 among it (0.1229999999999999980 and rubbish for 0.123): digits
// that rubbish follows are read as the double they came from, in its
// shortest form; others exactly as stored.
FieldValue decode_bcd(const px::Field& f, const uint8_t* b) {
    const bool negative = (b[0] & 0x80) == 0;
    std::string digits;
    bool rubbish = false;
    for (size_t i = 1; i < px::kBcdSize && !rubbish; ++i) {
        const uint8_t byte = negative ? uint8_t(~b[i]) : b[i];
        for (const int nibble : {byte >> 4, byte & 0x0F})
            if (!(rubbish = rubbish || nibble > 9)) digits += char('0' + nibble);
    }
    digits.resize(32, '0');
    const size_t scale = std::min<size_t>(f.scale, 32);
    std::string whole = digits.substr(0, 32 - scale), fraction = digits.substr(32 - scale);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    FieldValue out;
    out.kind = FieldValue::Kind::Decimal;
    out.text = (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
    if (rubbish) {
        double d = 0;
        std::from_chars(out.text.data(), out.text.data() + out.text.size(), d);
        char buffer[64];
        out.text.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed).ptr);
    }
    if (negative && out.text != "0") {
        // Built in a string of its own: inserting the sign in place makes
        // the optimising compiler warn of overlapping copies that cannot
        // happen.
        std::string signed_text = "-";
        signed_text += out.text;
        out.text = std::move(signed_text);
    }
    return out;
}

// Year, month and day of a day counted from 1970-01-01 (the proleptic
// Gregorian calendar, in eras of 400 years).
void civil(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// A blob's bytes as the value of its field: text for memos.
FieldValue blob_of(const px::Field& f, std::string bytes) {
    FieldValue out;
    const bool text = f.type == px::kMemo || f.type == px::kFormattedMemo;
    out.kind = text ? FieldValue::Kind::Text : FieldValue::Kind::Bytes;
    out.text = std::move(bytes);
    return out;
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

std::string date_text(int64_t days) {
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civil(days - kDayOf1970, &y, &m, &d);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return buffer;
}

std::string time_text(int64_t ms) {
    ms = ms - floor_div(ms, kMillisecondsADay) * kMillisecondsADay;
    char buffer[32];
    const int h = int(ms / 3600000), mi = int(ms / 60000 % 60), s = int(ms / 1000 % 60), milli = int(ms % 1000);
    if (milli) std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", h, mi, s, milli);
    else std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, mi, s);
    return buffer;
}

std::string timestamp_text(int64_t ms) {
    const int64_t days = floor_div(ms, kMillisecondsADay);
    return date_text(days) + "T" + time_text(ms - days * kMillisecondsADay);
}

namespace px {

bool is_blank_field(const Field& f, const uint8_t* b) {
    if (f.type == kBcd) return b[0] == 0;
    if (is_blob_type(f.type)) return is_blank_value(b + f.size - kBlobPointerSize + 4, 4);  // its length
    return is_blank_value(b, f.size);
}

FieldValue decode_value(const Field& f, const uint8_t* b) {
    using Kind = FieldValue::Kind;
    if (is_blank_field(f, b)) return {};
    switch (f.type) {
        case kAlpha: {
            FieldValue out;
            out.kind = Kind::Text;
            out.text = decode_alpha(b, f.size);
            return out;
        }
        case kShort: {
            int16_t v = 0;
            decode_short(b, &v);
            return integer_of(Kind::Integer, v);
        }
        case kMoney:
        case kNumber: {
            FieldValue out;
            out.kind = Kind::Number;
            decode_double(b, &out.number);
            return out;
        }
        case kLong:
        case kAutoIncrement: return integer_of(Kind::Integer, decode_long(b));
        case kDate: return integer_of(Kind::Date, decode_long(b));
        case kTime: return integer_of(Kind::Time, decode_long(b));
        case kLogical: return integer_of(Kind::Logical, (b[0] & 0x7F) != 0);
        case kTimestamp: {
            double ms = 0;
            decode_double(b, &ms);
            if (!std::isfinite(ms) || std::fabs(ms) > 9.2e18) return {};
            return integer_of(Kind::Timestamp, std::llround(ms));
        }
        case kBcd: return decode_bcd(f, b);
        case kBytes: {
            FieldValue out;
            out.kind = Kind::Bytes;
            out.text.assign(reinterpret_cast<const char*>(b), f.size);
            return out;
        }
        default: break;
    }
    if (!is_blob_type(f.type) || blob_outside(f, b, nullptr)) return {};
    // The whole blob in its record; a graphic's leader holds the picture
    // without the header that the length counts.
    uint32_t length = get_u32(b + f.size - kBlobPointerSize + 4);
    if (f.type == kGraphic) length = length > kGraphicHeader ? uint32_t(length - kGraphicHeader) : 0;
    return blob_of(f, std::string(reinterpret_cast<const char*>(b), length));
}

bool blob_outside(const Field& f, const uint8_t* b, BlobRef* ref) {
    if (!is_blob_type(f.type) || is_blank_field(f, b)) return false;
    const uint8_t* p = b + f.size - kBlobPointerSize;
    const uint32_t offset = get_u32(p), length = get_u32(p + 4);
    if (length <= f.size - kBlobPointerSize) return false;
    if (ref) *ref = BlobRef{offset & ~uint64_t(0xFF), uint8_t(offset & 0xFF), length};
    return true;
}

bool blob_span(const BlobRef& ref, const uint8_t* head, size_t have, uint64_t file_size, uint64_t* offset) {
    if (have < 3 || ref.block >= file_size) return false;
    if (head[0] == kSingleBlob) {
        const uint64_t blocks = get_u16(head + 1);
        if (ref.index != 0xFF || have < kSingleHead || get_u32(head + 3) != ref.length ||
            kSingleHead + uint64_t(ref.length) > blocks * kMbBlock)
            return false;
        *offset = ref.block + kSingleHead;
        return *offset + ref.length <= file_size;
    }
    if (head[0] != kSmallBlobs || ref.index >= kSmallEntries) return false;
    const size_t at = kSmallTable + size_t(ref.index) * 5;
    if (at + 5 > have) return false;
    const uint64_t start = uint64_t(head[at]) * 16, sixteens = head[at + 1], rest = head[at + 4];
    // Its length in 16-byte pieces (rounded up) and the bytes of the last.
    if (start < kSmallTable + kSmallEntries * 5 || sixteens == 0 || ref.length > sixteens * 16 ||
        ref.length <= (sixteens - 1) * 16 || (rest != 0 && ref.length != (sixteens - 1) * 16 + rest) ||
        start + ref.length > kMbBlock)
        return false;
    *offset = ref.block + start;
    return *offset + ref.length <= file_size;
}

FieldValue blob_value(const Field& f, std::string bytes) {
    if (f.type == kGraphic) bytes.erase(0, kGraphicHeader);
    return blob_of(f, std::move(bytes));
}

}  // namespace px
}  // namespace tables
