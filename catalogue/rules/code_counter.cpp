#include "catalogue/rules/code_counter.h"

#include <cstdint>

#include "catalogue/rules/settings_row.h"

namespace catalogue {

namespace {

// The code after the one the buffer's counter holds.
tables::ErrorCode code_after(tables::RecordHandle record, tables::FieldHandle field, int32_t* code) {
    int32_t last = 0;
    if (tables::ErrorCode e = tables::get_long(record, field, &last)) return e;
    if (last < 0 || last == INT32_MAX) return ERR_COUNTER_EXHAUSTED;
    *code = last + 1;
    return tables::OK;
}

}  // namespace

tables::ErrorCode read_next_code(const CodeCounter& counter, int32_t* code) {
    tables::ErrorCode error = tables::goto_record(counter.setup, 1);
    if (error == tables::OK) error = tables::get_record(counter.setup, counter.record);
    if (error == tables::OK) error = code_after(counter.record, counter.field, code);
    return error;
}

tables::ErrorCode store_code_counter(const CodeCounter& counter, int32_t code) {
    return update_settings_field(counter.setup, counter.record, counter.field,
                                 [code](tables::RecordHandle record, tables::FieldHandle field) {
                                     return tables::put_long(record, field, code);
                                 });
}

tables::ErrorCode raise_code_counter(const CodeCounter& counter, int32_t* code) {
    int32_t next = 0;
    const tables::ErrorCode error = update_settings_field(
        counter.setup, counter.record, counter.field, [&next](tables::RecordHandle record, tables::FieldHandle field) {
            const tables::ErrorCode e = code_after(record, field, &next);
            return e != tables::OK ? e : tables::put_long(record, field, next);
        });
    if (error == tables::OK) *code = next;
    return error;
}

tables::ErrorCode store_with_new_code(const CodeCounter& counter,
                                      const std::function<tables::ErrorCode(int32_t code)>& store, int32_t* code) {
    tables::ErrorCode error = tables::begin_changes();
    if (error != tables::OK) return error;
    int32_t next = 0;
    error = raise_code_counter(counter, &next);
    if (error != tables::OK) {
        tables::unexamined(tables::abandon_changes());  // the failure to report is the raise's
        return error;
    }
    error = store(next);
    // A refused store keeps the raised counter: the code is spent.
    const tables::ErrorCode committed = tables::commit_changes();
    if (error == tables::OK) error = committed;
    if (error == tables::OK) *code = next;
    return error;
}

}  // namespace catalogue
