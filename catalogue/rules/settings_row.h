// Changing one field of the settings row (SETUP, row 1) as every writer of it
// does: go to the row, read it, change the field in the record buffer, update
// the row in place. Every other field keeps its stored value, whatever the
// buffer held before. The code hand-out (code_counter.h) and the setup
// program's licensee name and printer port go through it.
#pragma once

#include <functional>

#include "tables/engine.h"

namespace catalogue {

// Puts the new value of `field` into `record`; 0, or the engine's code.
using SettingsChange = std::function<tables::ErrorCode(tables::RecordHandle record, tables::FieldHandle field)>;

// goto_record(setup, 1), get_record, change, update_record: the first failing
// step's code, or 0. When a step fails the stored row is unchanged; the
// buffer may hold the row, with or without the change.
tables::ErrorCode update_settings_field(tables::TableHandle setup, tables::RecordHandle record,
                                        tables::FieldHandle field, const SettingsChange& change);

}  // namespace catalogue
