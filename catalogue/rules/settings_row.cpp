#include "catalogue/rules/settings_row.h"

namespace catalogue {

tables::ErrorCode update_settings_field(tables::TableHandle setup, tables::RecordHandle record,
                                        tables::FieldHandle field, const SettingsChange& change) {
    if (tables::ErrorCode e = tables::goto_record(setup, 1)) return e;
    if (tables::ErrorCode e = tables::get_record(setup, record)) return e;
    if (tables::ErrorCode e = change(record, field)) return e;
    return tables::update_record(setup, record);
}

}  // namespace catalogue
