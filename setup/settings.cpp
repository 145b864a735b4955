// The settings row: prepared at start-up, and the one way its fields are
// changed afterwards.
#include "app/messages.h"
#include "setup/program.h"

namespace setup {

void prepare_settings(Program& p) {
    if (tables::ErrorCode e = tables::installation::prepare_settings_table(&p.SETUP, &p.settings))
        app::fatal_error(p.desk, tables::catalogue_tables::SETUP.name, e);
    p.desk.colours = app::Colours(p.settings);
}

namespace {

// The four steps; the first failing step's code, or 0.
tables::ErrorCode update_settings_field(
    Program& p, tables::FieldHandle field,
    const std::function<tables::ErrorCode(tables::RecordHandle, tables::FieldHandle)>& put) {
    const tables::TableHandle table = p.SETUP.table;
    const tables::RecordHandle record = p.SETUP.record;
    if (tables::ErrorCode e = tables::goto_record(table, 1)) return e;
    if (tables::ErrorCode e = tables::get_record(table, record)) return e;
    if (tables::ErrorCode e = put(record, field)) return e;
    return tables::update_record(table, record);
}

}  // namespace

bool store_settings_field(
    Program& p, tables::FieldHandle field,
    const std::function<tables::ErrorCode(tables::RecordHandle, tables::FieldHandle)>& put,
    const char* refused) {
    if (update_settings_field(p, field, put) == tables::OK) return true;
    app::refusal_box(refused);
    return false;
}

}  // namespace setup
