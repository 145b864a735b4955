#include "catalogue/rules/code_counter.h"

#include <cstdint>

namespace catalogue {

tables::ErrorCode read_next_code(const CodeCounter& counter, int32_t* code) {
    tables::ErrorCode error = tables::goto_record(counter.setup, 1);
    if (error == tables::OK) error = tables::get_record(counter.setup, counter.record);
    int32_t last = 0;
    if (error == tables::OK) error = tables::get_long(counter.record, counter.field, &last);
    if (error == tables::OK && (last < 0 || last == INT32_MAX)) error = ERR_COUNTER_EXHAUSTED;
    if (error == tables::OK) *code = last + 1;
    return error;
}

tables::ErrorCode store_code_counter(const CodeCounter& counter, int32_t code) {
    tables::ErrorCode error = tables::put_long(counter.record, counter.field, code);
    if (error == tables::OK) error = tables::update_record(counter.setup, counter.record);
    return error;
}

tables::ErrorCode raise_code_counter(const CodeCounter& counter, int32_t* code) {
    int32_t next = 0;
    tables::ErrorCode error = read_next_code(counter, &next);
    if (error == tables::OK) error = store_code_counter(counter, next);
    if (error == tables::OK) *code = next;
    return error;
}

tables::ErrorCode store_with_new_code(const CodeCounter& counter,
                                      const std::function<tables::ErrorCode(int32_t code)>& store,
                                      int32_t* code) {
    tables::ErrorCode error = tables::begin_changes();
    if (error != tables::OK) return error;
    int32_t next = 0;
    error = raise_code_counter(counter, &next);
    if (error != tables::OK) {
        tables::abandon_changes();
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
