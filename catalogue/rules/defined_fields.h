// The catalogue's tables as their definitions (tables/catalogue_tables.h)
// lay them out. Rows are written and read by the defined field positions
// (ct::BOOKHDR_TITLE), the screens use field handles looked up by the
// defined names: a table is opened only when its fields stand where the
// definitions put them, so that the two can never disagree.
#pragma once

#include <string>

#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace catalogue {

// OK when every field of the definition has its defined position in the open
// table (found by name, in any case; fields after the defined ones are
// allowed). Else ERR_FIELD_NOT_FOUND with *detail naming the first field
// that does not ("BOOKHDR has no field TITLE", "TITLE is field 3 of
// BOOKHDR, not field 2"), or the engine's code when the table cannot be
// asked; *detail is untouched on success.
tables::ErrorCode check_defined_fields(tables::TableHandle table, const tables::catalogue_tables::TableDef& def,
                                       std::string* detail);

}  // namespace catalogue
