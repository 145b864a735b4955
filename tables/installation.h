// The installation's data steps: creating the settings table with its one row,
// and creating and keying the seven catalogue tables. No screen here: progress
// goes to a callback as help codes, and a stop comes back as the label and the
// engine error code that the setup program hands to its fatal error routine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace tables::installation {

// The settings row in memory. The colours are in SETUP's field order
// (MNU_FG .. PR_WIN_EXP); the counters are BOOK_CODE, CAT_CODE, PUB_CODE,
// COV_CODE, LOC_CODE.
struct Settings {
    char licensee[catalogue_tables::LICENSEE_SIZE];
    int32_t counters[catalogue_tables::COUNTER_COUNT];
    int16_t colours[catalogue_tables::COLOUR_COUNT];
    int16_t prnport;
};

// The built-in values a new settings row is given.
Settings builtin_settings();

// Handles of the fifteen used SETUP fields: fields[i] is field i + 1
// (BOOK_CODE .. PRNPORT); EXCESS is never used.
inline constexpr int SETTINGS_FIELD_COUNT = catalogue_tables::SETUP_PRNPORT;
struct SettingsTable {
    TableHandle table = 0;
    RecordHandle record = 0;
    FieldHandle fields[SETTINGS_FIELD_COUNT] = {};

    FieldHandle field(catalogue_tables::SetupField position) const { return fields[position - 1]; }
};

// The single steps, for a caller that runs them itself --------------------------

// create_table of SETUP with its sixteen fields.
ErrorCode create_settings_table();
// Each of these makes its calls for every field, also after one has failed,
// and returns the first failure (OK when none failed).

// field_handle by name for the fifteen used fields.
ErrorCode look_up_settings_fields(TableHandle table, FieldHandle fields[SETTINGS_FIELD_COUNT]);
// put_alpha / put_long / put_short of every used field into the buffer;
// EXCESS is left as it is.
ErrorCode put_settings(RecordHandle record, const FieldHandle fields[SETTINGS_FIELD_COUNT], const Settings& settings);
// get_alpha / get_long / get_short of every used field from the buffer; a
// field that cannot be read keeps its value in *settings.
ErrorCode get_settings(RecordHandle record, const FieldHandle fields[SETTINGS_FIELD_COUNT], Settings* settings);
// The first row of the open table into *settings (first_record, get_record,
// get_settings). When the table has no row to read, the code of the failed
// step is returned and *settings is left as it was; a single field that
// cannot be read keeps its value in *settings, and the result is OK.
ErrorCode read_settings_row(const SettingsTable& table, Settings* settings);

// The whole step, in order: table_exists("SETUP"); create it when missing;
// open it on its primary order with a record buffer; look the fields up; a new
// table gets the built-in row appended, an existing one is read from its first
// row into *settings. A SETUP that exists but holds no row (a crash between
// creating and appending) is given the built-in row as well. On success the
// table and buffer stay open in *out. A field that the table lacks, or whose
// value cannot be read, keeps its value in *settings. A non-zero result is
// a stop with the label "SETUP": any other step that fails, so that a
// settings row that is not stored, or not read, is never taken for one
// that is; the table is then closed.
ErrorCode prepare_settings_table(SettingsTable* out, Settings* settings);

// --- the seven catalogue tables ---------------------------------------------------

// mode KEY_PRIMARY: primary key on the first `number` fields; mode
// KEY_SECONDARY_MAINTAINED: maintained secondary index on field `number`.
ErrorCode build_index(const std::string& name, int mode, int number);

// Where install_data_files stopped: the label to show and the engine's code.
// code OK: every table is present, keyed and indexed.
struct InstallResult {
    std::string label;
    ErrorCode code = OK;
    // What the user must mend: for a key violation, the key values that
    // stand in more than one row; else the engine's error_detail of the
    // failed call (the file to blame and why), "" when it named none.
    std::string detail;
};

// Drops the primary keys of all seven tables, then creates each missing table
// and builds its keys, reporting each help code to `progress` before the step
// it announces (9 first, 0 when done). Rows of existing tables stay. All of
// it is one commit, made at the end or at a stop: each table's files are
// written once. Stops at the first error: label "TBLCRT1" when the
// existence test (or the commit) fails, else the table's name.
InstallResult install_data_files(const std::function<void(int help_code)>& progress);

}  // namespace tables::installation
