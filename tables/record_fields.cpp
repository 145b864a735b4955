// The fields of a record buffer: put and get by type, blank values.
#include <cmath>
#include <cstring>
#include <limits>

#include "tables/engine_calls.h"
#include "tables/field_values.h"

namespace tables {

namespace {

bool is_number(const px::Field& f) { return f.type == px::kNumber || f.type == px::kMoney; }

}  // namespace

// --- fields of a record buffer ------------------------------------------------------

ErrorCode put_alpha(RecordHandle record, FieldHandle field, const char* text) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kField, 0, record, field)) return rc;
    if (!text) return ERR_INVALID_ARGUMENT;
    if (c.f->type != px::kAlpha) return ERR_TYPE_MISMATCH;
    size_t n = strnlen(text, c.f->size);
    while (n > 0 && text[n - 1] == ' ') --n;
    std::memcpy(c.bytes, text, n);
    std::memset(c.bytes + n, 0, c.f->size - n);
    return OK;
}

ErrorCode put_double(RecordHandle record, FieldHandle field, double value) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kField, 0, record, field)) return rc;
    if (c.f->type == px::kShort) {
        if (!(value >= -32767 && value <= 32767)) return ERR_INVALID_ARGUMENT;
        px::encode_short(int16_t(std::lround(value)), c.bytes);
        return OK;
    }
    if (!is_number(*c.f)) return ERR_TYPE_MISMATCH;
    if (!std::isfinite(value)) return ERR_INVALID_ARGUMENT;
    px::encode_double(value, c.bytes);
    return OK;
}

ErrorCode put_short(RecordHandle record, FieldHandle field, int16_t value) {
    return put_double(record, field, double(value));
}

ErrorCode put_long(RecordHandle record, FieldHandle field, int32_t value) {
    return put_double(record, field, double(value));
}

ErrorCode put_blank(RecordHandle record, FieldHandle field) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kField, 0, record, field)) return rc;
    std::memset(c.bytes, 0, c.f->size);
    return OK;
}

ErrorCode get_alpha(RecordHandle record, FieldHandle field, int size, char* text) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kField, 0, record, field)) return rc;
    if (!text) return ERR_INVALID_ARGUMENT;
    if (c.f->type != px::kAlpha) return ERR_TYPE_MISMATCH;
    const size_t n = strnlen(reinterpret_cast<const char*>(c.bytes), c.f->size);
    if (size <= 0 || n >= size_t(size)) return ERR_BUFFER_TOO_SMALL;
    std::memcpy(text, c.bytes, n);
    text[n] = '\0';
    return OK;
}

ErrorCode get_double(RecordHandle record, FieldHandle field, double* value) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kField, 0, record, field)) return rc;
    if (!value) return ERR_INVALID_ARGUMENT;
    if (c.f->type == px::kShort) {
        int16_t v = 0;
        *value = px::decode_short(c.bytes, &v) ? v : 0;
        return OK;
    }
    if (!is_number(*c.f)) return ERR_TYPE_MISMATCH;
    double v = 0;
    *value = px::decode_double(c.bytes, &v) ? v : 0;
    return OK;
}

namespace {

// get_double, then the value cut to a whole number of the caller's type; a
// value outside that type's range is refused.
template <typename Int>
ErrorCode get_integer(RecordHandle record, FieldHandle field, Int* value) {
    double d = 0;
    ErrorCode rc = get_double(record, field, &d);
    if (rc != OK) return rc;
    if (!value) return ERR_INVALID_ARGUMENT;
    if (!(d >= double(std::numeric_limits<Int>::min()) && d <= double(std::numeric_limits<Int>::max())))
        return ERR_INVALID_ARGUMENT;
    *value = Int(d);
    return OK;
}

}  // namespace

ErrorCode get_long(RecordHandle record, FieldHandle field, int32_t* value) { return get_integer(record, field, value); }

ErrorCode get_short(RecordHandle record, FieldHandle field, int16_t* value) {
    return get_integer(record, field, value);
}

ErrorCode is_blank(RecordHandle record, FieldHandle field, bool* blank) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kField, 0, record, field)) return rc;
    if (!blank) return ERR_INVALID_ARGUMENT;
    *blank = px::is_blank_field(*c.f, c.bytes);
    return OK;
}

ErrorCode get_value(RecordHandle record, FieldHandle field, FieldValue* value) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kField, 0, record, field)) return rc;
    if (!value) return ERR_INVALID_ARGUMENT;
    const TableData& t = *c.r->t;
    px::BlobRef ref;
    if (t.blobs && px::blob_outside(*c.f, c.bytes, &ref)) {
        if (ErrorCode rc = t.blobs->read(*c.f, ref, value)) return rc;
    } else {
        *value = px::decode_value(*c.f, c.bytes);
    }
    return OK;
}

}  // namespace tables
