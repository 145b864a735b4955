// The settings row: prepared at start-up, and the one way its fields are
// changed afterwards.
#include "app/messages.h"
#include "catalogue/rules/settings_row.h"
#include "setup/program.h"

namespace setup {

void prepare_settings(Program& p) {
    if (tables::ErrorCode e = tables::installation::prepare_settings_table(&p.SETUP, &p.settings))
        app::fatal_error(p.desk, tables::catalogue_tables::SETUP.name, e);
    p.desk.colours = app::Colours(p.settings);
}

bool store_settings_field(Program& p, tables::FieldHandle field, const catalogue::SettingsChange& put,
                          const char* refused) {
    if (catalogue::update_settings_field(p.SETUP.table, p.SETUP.record, field, put) == tables::OK) return true;
    app::refusal_box(refused);
    return false;
}

}  // namespace setup
