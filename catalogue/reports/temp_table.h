// The reports' temporary tables: made in the data directory for one report,
// keyed so that the engine returns the rows in the report's order, filled,
// printed, then removed. They are work tables, made and marked in one group:
// their creation, rows and removal skip the redo log and the syncs
// (tables::set_temporary), and each is filled as one group of changes and
// keyed once it is full, so that making one costs about one sort of its
// rows and one write of its files.
#pragma once

#include <functional>

#include "catalogue/reports/report.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace catalogue {

struct TempTable {
    TableHandle table = -1;
    RecordHandle record = -1;
    // Handles of the definition's fields, looked up by name: fields[i] is
    // the handle of def.names[i].
    FieldHandle fields[tables::catalogue_tables::MAX_FIELDS] = {};
};

// Deletes a table left under the name (by a report that stopped, or a
// crash), creates it, opens it with a record buffer and runs `fill`, which
// appends the rows with append_temp_row; then keys it on its first
// key_fields fields and opens it on that key. On success the table is open
// in *out on its key, its rows written. A stop carries the label of the
// failed step: "TBLCRT1" when the existence test fails, the name for the
// creation or an opening, the name followed by "-1" for the key (two rows
// with equal keys among them: ERR_KEY_VIOLATION); a refused row or a group
// that cannot be written stops with "Unable to save record, check database"
// and the name. After a stop the table is closed and left on disk.
ReportStop make_temp_table(const tables::catalogue_tables::TableDef& def, TempTable* out,
                           const std::function<ReportStop(const TempTable& table)>& fill);

// Appends the record buffer's row (a stop as above when it is refused).
// `filled` is what putting the row's fields into the buffer gave (the
// first_failure of the puts): a row not filled whole is refused as well.
ReportStop append_temp_row(const tables::catalogue_tables::TableDef& def, const TempTable& table,
                           tables::ErrorCode filled);

// Closes the table, and leaves it on disk; the results are not examined.
void close_temp_table(TempTable& table);
// Closes the table and deletes it; the results are not examined.
void remove_temp_table(const tables::catalogue_tables::TableDef& def, TempTable& table);

}  // namespace catalogue
