#include "catalogue/reports/temp_table.h"

#include <string>

#include "catalogue/rules/messages.h"
#include "tables/installation.h"

namespace catalogue {

namespace ct = tables::catalogue_tables;

namespace {

ReportStop open_temp_table(const ct::TableDef& def, TempTable* out) {
    if (tables::ErrorCode e = tables::open_table(def.name, &out->table, 0, 0)) return stop_for(nullptr, def.name, e);
    if (tables::ErrorCode e = tables::open_record_buffer(out->table, &out->record))
        return stop_for(nullptr, def.name, e);
    for (int i = 0; i < def.field_count; ++i)
        if (tables::ErrorCode e = tables::field_handle(out->table, def.names[i], &out->fields[i]))
            return stop_for(nullptr, def.name, e);
    return {};
}

// The rows go into the table before it is keyed: appending to an unkeyed
// table costs the same for every row, and the key then sorts them all at
// once, where inserting each in key order would split blocks all over the
// table, at a cost that grows with its size.
ReportStop fill_and_key(const ct::TableDef& def, TempTable* out,
                        const std::function<ReportStop(const TempTable&)>& fill) {
    if (ReportStop stop = open_temp_table(def, out)) return stop;
    if (ReportStop stop = fill(*out)) return stop;
    close_temp_table(*out);
    if (tables::ErrorCode e = tables::installation::build_index(def.name, tables::KEY_PRIMARY, def.key_fields))
        return stop_for(nullptr, std::string(def.name) + "-1", e);
    return open_temp_table(def, out);
}

}  // namespace

ReportStop make_temp_table(const ct::TableDef& def, TempTable* out,
                           const std::function<ReportStop(const TempTable&)>& fill) {
    *out = TempTable{};
    bool exists = false;
    if (tables::ErrorCode e = tables::table_exists(def.name, &exists)) return stop_for(nullptr, "TBLCRT1", e);
    // Not examined: a table that is still there refuses its creation next.
    if (exists) tables::unexamined(tables::delete_table(def.name));
    // Made and marked in one group, the table never goes through the log:
    // neither its rows nor its creation and removal are logged or synced.
    if (tables::ErrorCode e = tables::begin_changes()) return stop_for(nullptr, def.name, e);
    tables::ErrorCode made = tables::create_table(def.name, def.field_count, def.names, def.types);
    if (made == tables::OK) made = tables::set_temporary(def.name, true);
    if (made != tables::OK) {
        // Not examined: the failure to make the table is the one told.
        tables::unexamined(tables::abandon_changes());
        return stop_for(nullptr, def.name, made);
    }
    ReportStop stop = fill_and_key(def, out, fill);
    const tables::ErrorCode written = tables::commit_changes();
    if (!stop && written != tables::OK) stop = stop_for(UNABLE_TO_SAVE, def.name, written);
    if (stop) close_temp_table(*out);
    return stop;
}

ReportStop append_temp_row(const ct::TableDef& def, const TempTable& table, tables::ErrorCode filled) {
    if (filled != tables::OK) return stop_for(UNABLE_TO_SAVE, def.name, filled);
    if (tables::ErrorCode e = tables::append_record(table.table, table.record))
        return stop_for(UNABLE_TO_SAVE, def.name, e);
    return {};
}

// A table that is not closed keys no more (add_key refuses an open table),
// and the engine's end closes it.
void close_temp_table(TempTable& table) {
    if (table.record >= 0) tables::unexamined(tables::close_record_buffer(table.record));
    if (table.table >= 0) tables::unexamined(tables::close_table(table.table));
    table = TempTable{};
}

// A table that is not deleted is deleted by the next report that makes it.
void remove_temp_table(const ct::TableDef& def, TempTable& table) {
    close_temp_table(table);
    tables::unexamined(tables::delete_table(def.name));
}

}  // namespace catalogue
