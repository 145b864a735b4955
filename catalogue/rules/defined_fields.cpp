/*
 * Compares an open table with its definition by asking the engine where each defined name stands,
 * stopping at the first difference.
 */
#include "catalogue/rules/defined_fields.h"

namespace catalogue {

tables::ErrorCode check_defined_fields(tables::TableHandle table, const tables::catalogue_tables::TableDef& def,
                                       std::string* detail) {
    // Field positions count from 1 but the names array from 0, hence the position - 1 below.
    for (int position = 1; position <= def.field_count; ++position) {
        const std::string name = def.names[position - 1];
        tables::FieldHandle found = 0;
        const tables::ErrorCode e = tables::field_handle(table, name, &found);
        if (e == tables::ERR_FIELD_NOT_FOUND) {
            *detail = std::string(def.name) + " has no field " + name;
            return e;
        }
        // Other engine errors leave *detail unwritten, so a caller cannot count on a text with
        // every failure.
        if (e != tables::OK) return e;
        if (found != position) {
            *detail = name + " is field " + std::to_string(found) + " of " + def.name + ", not field " +
                      std::to_string(position);
            return tables::ERR_FIELD_NOT_FOUND;
        }
    }
    return tables::OK;
}

}  // namespace catalogue
