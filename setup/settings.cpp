// The settings row: prepared at start-up, and the one way its fields are
// changed afterwards.
#include "app/messages.h"
#include "setup/program.h"

namespace setup {

namespace {

namespace ct = tables::catalogue_tables;

// The colours of the settings row, in SETUP's field order, onto the desktop.
void take_colours(app::Colours& c, const int16_t (&row)[ct::COLOUR_COUNT]) {
    int16_t* const targets[ct::COLOUR_COUNT] = {&c.MNU_FG,   &c.SMN_FG,     &c.MNU_FG_H,
                                                &c.EDT_FG,   &c.DTA_FG_H,   &c.PR_WIN_CLR,
                                                &c.PR_WIN_HLP, &c.PR_WIN_EXP};
    for (int i = 0; i < ct::COLOUR_COUNT; ++i) *targets[i] = row[i];
}

}  // namespace

void prepare_settings(Program& p) {
    if (tables::ErrorCode e = tables::installation::prepare_settings_table(&p.SETUP, &p.settings))
        app::fatal_error(p.desk, ct::SETUP.name, e);
    take_colours(p.desk.colours, p.settings.colours);
}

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

}  // namespace setup
