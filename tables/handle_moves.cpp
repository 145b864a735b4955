// The calls that move a handle through its table's rows: to a row by its
// place in the handle's order (first_record .. goto_record, with
// record_count and current_record_number), and by searching a key or a
// field (search_key, search_field).
#include <algorithm>
#include <cstring>
#include <string>

#include "tables/block_cache.h"
#include "tables/engine_calls.h"

namespace tables {

namespace {

ErrorCode search_sorted(Cursor& c, const TableFile& tf, const std::string& key, size_t len, int mode) {
    const size_t n = tf.size();
    const size_t lb = tf.lower_bound(key, len);
    // Whether the row at i holds the key: the rows from lb on that do are
    // those below upper_bound.
    auto holds = [&](size_t i) { return i < n && std::memcmp(tf.row(i).data(), key.data(), len) == 0; };
    switch (mode) {
        case SEARCH_FIRST:
            if (!holds(lb)) return ERR_RECORD_NOT_FOUND;
            c.cur = lb;
            return OK;
        case SEARCH_NEXT: {
            const size_t start = n == 0 ? 0 : std::max(lb, c.cur + 1);
            if (!holds(start)) return ERR_RECORD_NOT_FOUND;
            c.cur = start;
            return OK;
        }
        case SEARCH_CLOSEST:
            if (n == 0) return ERR_END_OF_TABLE;
            if (holds(lb)) {
                c.cur = lb;
                return OK;
            }
            if (lb < n) {
                c.cur = lb;
                return ERR_RECORD_NOT_FOUND;
            }
            c.cur = n - 1;
            return ERR_END_OF_TABLE;
        default: return ERR_INVALID_ARGUMENT;
    }
}

}  // namespace

// --- moves ----------------------------------------------------------------------

ErrorCode first_record(TableHandle table) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    c.pos->cur = 0;
    return OK;
}

ErrorCode last_record(TableHandle table) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    c.pos->cur = c.t->main.size() - 1;
    return OK;
}

ErrorCode next_record(TableHandle table) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (c.pos->cur + 1 >= c.t->main.size()) return ERR_END_OF_TABLE;
    ++c.pos->cur;
    return OK;
}

ErrorCode previous_record(TableHandle table) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (c.pos->cur == 0) return ERR_START_OF_TABLE;
    --c.pos->cur;
    return OK;
}

ErrorCode goto_record(TableHandle table, long number) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (c.t->main.size() == 0) return ERR_EMPTY_TABLE;
    if (number < 1 || size_t(number) > c.t->main.size()) return ERR_RECORD_OUT_OF_RANGE;
    c.pos->cur = size_t(number - 1);
    return OK;
}

ErrorCode record_count(TableHandle table, long* count) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (!count) return ERR_INVALID_ARGUMENT;
    *count = long(c.t->main.size());
    return OK;
}

ErrorCode current_record_number(TableHandle table, long* number) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable, table)) return rc;
    if (!number) return ERR_INVALID_ARGUMENT;
    if (c.t->main.size() == 0) return *number = 0, ERR_EMPTY_TABLE;
    *number = long(c.pos->cur + 1);
    return OK;
}

// --- searches ---------------------------------------------------------------------

namespace {

ErrorCode search_in_order(Call& c, int key_fields, int mode) {
    TableData& t = *c.t;
    if (!t.main.keyed()) return ERR_NO_PRIMARY_KEY;
    const int pk = int(t.main.header().key_fields);
    if (mode < SEARCH_FIRST || mode > SEARCH_CLOSEST) return ERR_INVALID_ARGUMENT;
    if (c.pos->order == 0) {
        if (key_fields < 1 || key_fields > pk) return ERR_INVALID_ARGUMENT;
        const size_t len = t.offsets[size_t(key_fields)];
        return search_sorted(*c.pos, t.main, c.r->buf.substr(0, len), len, mode);
    }
    if (key_fields < 1 || key_fields > pk + 1) return ERR_INVALID_ARGUMENT;
    std::string key = c.r->buf.substr(t.offsets[size_t(c.pos->order - 1)], t.width(c.pos->order));
    key.append(c.r->buf, 0, t.offsets[size_t(key_fields - 1)]);
    return search_sorted(*c.pos, t.order_file(c.pos->order), key, key.size(), mode);
}

// A search that met a block it could not read leaves the handle where it was.
ErrorCode searched(Call& c, size_t was, ErrorCode rc) {
    const ErrorCode fault = read_fault();
    if (fault == OK) return rc;
    c.pos->cur = was;
    return fault;
}

}  // namespace

ErrorCode search_key(TableHandle table, RecordHandle record, int key_fields, int mode) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable | kRecord, table, record)) return rc;
    const size_t was = c.pos->cur;
    return searched(c, was, search_in_order(c, key_fields, mode));
}

ErrorCode search_field(TableHandle table, RecordHandle record, FieldHandle field, int mode) {
    Call c;
    if (ErrorCode rc = begin_call(&c, kTable | kRecord, table, record)) return rc;
    TableData& t = *c.t;
    if (field < 1 || size_t(field) > t.fields().size()) return ERR_INVALID_FIELD_HANDLE;
    if (mode < SEARCH_FIRST || mode > SEARCH_CLOSEST) return ERR_INVALID_ARGUMENT;
    const size_t was = c.pos->cur;
    if ((c.pos->order == 0 && t.main.keyed() && field == 1) || c.pos->order == field)
        return searched(c, was, search_in_order(c, 1, mode));
    // Not the leading field of the order: a scan in the handle's order,
    // which stops at a block it cannot read.
    const size_t off = t.offsets[size_t(field - 1)], w = t.width(field), n = t.main.size();
    const std::string_view wanted = std::string_view(c.r->buf).substr(off, w);
    auto cmp = [&](size_t i) {
        next_block_epoch();  // no row is kept from one step to the next
        const int order = t.row_at(c.pos->order, i).compare(off, w, wanted);
        return block_fault_pending() ? 0 : order;
    };
    const size_t start = mode == SEARCH_NEXT ? c.pos->cur + 1 : 0;
    for (size_t i = n == 0 ? 0 : start; i < n; ++i)
        if (cmp(i) == 0) {
            c.pos->cur = i;
            return searched(c, was, OK);
        }
    if (mode != SEARCH_CLOSEST) return ERR_RECORD_NOT_FOUND;
    if (n == 0) return ERR_END_OF_TABLE;
    for (size_t i = 0; i < n; ++i)
        if (const int order = cmp(i); order > 0 || block_fault_pending()) {
            c.pos->cur = i;
            return searched(c, was, ERR_RECORD_NOT_FOUND);
        }
    c.pos->cur = n - 1;
    return ERR_END_OF_TABLE;
}

}  // namespace tables
