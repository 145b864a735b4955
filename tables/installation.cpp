#include "tables/installation.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "tables/file_system.h"

namespace tables::installation {

namespace ct = catalogue_tables;

namespace {

ErrorCode create_from(const ct::TableDef& def) { return create_table(def.name, def.field_count, def.names, def.types); }

// Handle of SETUP field `position` (1-based) in the array of used fields.
FieldHandle setup_field(const FieldHandle fields[SETTINGS_FIELD_COUNT], int position) { return fields[position - 1]; }

// Keeps the first failure of a run of calls that are all made.
void keep_first(ErrorCode* first, ErrorCode e) {
    if (*first == OK) *first = e;
}

}  // namespace

Settings builtin_settings() {
    Settings s{};
    std::strcpy(s.licensee, ct::DEFAULT_LICENSEE);
    for (int32_t& c : s.counters) c = ct::DEFAULT_COUNTER;
    std::memcpy(s.colours, ct::DEFAULT_COLOURS, sizeof s.colours);
    s.prnport = ct::DEFAULT_PRNPORT;
    return s;
}

ErrorCode create_settings_table() { return create_from(ct::SETUP); }

ErrorCode look_up_settings_fields(TableHandle table, FieldHandle fields[SETTINGS_FIELD_COUNT]) {
    ErrorCode first = OK;
    for (int i = 0; i < SETTINGS_FIELD_COUNT; ++i)
        keep_first(&first, field_handle(table, ct::SETUP.names[i], &fields[i]));
    return first;
}

ErrorCode put_settings(RecordHandle record, const FieldHandle fields[SETTINGS_FIELD_COUNT], const Settings& settings) {
    ErrorCode first = put_alpha(record, setup_field(fields, ct::SETUP_LICENSEE), settings.licensee);
    for (int i = 0; i < ct::COUNTER_COUNT; ++i)
        keep_first(&first, put_long(record, setup_field(fields, ct::SETUP_BOOK_CODE + i), settings.counters[i]));
    for (int i = 0; i < ct::COLOUR_COUNT; ++i)
        keep_first(&first, put_short(record, setup_field(fields, ct::SETUP_MNU_FG + i), settings.colours[i]));
    keep_first(&first, put_short(record, setup_field(fields, ct::SETUP_PRNPORT), settings.prnport));
    return first;
}

ErrorCode get_settings(RecordHandle record, const FieldHandle fields[SETTINGS_FIELD_COUNT], Settings* settings) {
    ErrorCode first = get_alpha(record, setup_field(fields, ct::SETUP_LICENSEE), ct::LICENSEE_SIZE, settings->licensee);
    for (int i = 0; i < ct::COUNTER_COUNT; ++i)
        keep_first(&first, get_long(record, setup_field(fields, ct::SETUP_BOOK_CODE + i), &settings->counters[i]));
    for (int i = 0; i < ct::COLOUR_COUNT; ++i)
        keep_first(&first, get_short(record, setup_field(fields, ct::SETUP_MNU_FG + i), &settings->colours[i]));
    keep_first(&first, get_short(record, setup_field(fields, ct::SETUP_PRNPORT), &settings->prnport));
    return first;
}

ErrorCode read_settings_row(const SettingsTable& table, Settings* settings) {
    if (ErrorCode e = first_record(table.table)) return e;
    if (ErrorCode e = get_record(table.table, table.record)) return e;
    // A value that does not fit (a longer licensee, stored by other software)
    // keeps the one in *settings, and the row's other values still count.
    unexamined(get_settings(table.record, table.fields, settings));
    return OK;
}

namespace {

// A stop after SETUP was opened: the table closed again, and what the engine
// said of the failure kept for the caller, which the closing would clear.
ErrorCode close_after(TableHandle table, ErrorCode e) {
    std::string detail = error_detail();
    unexamined(close_table(table));  // the failure to report is e
    return detailed_error(e, std::move(detail));
}

// The settings row of the open SETUP: the built-in one appended to a table
// that has none, else the first row read.
ErrorCode load_or_append_settings_row(const SettingsTable& st, Settings* settings) {
    long rows = 0;
    if (ErrorCode e = record_count(st.table, &rows)) return e;
    if (rows > 0) return read_settings_row(st, settings);
    // A new table, or one left empty by a crash right after it was created.
    // A field that the table lacks takes no value (put_settings fails on
    // it): the row is stored with the others.
    *settings = builtin_settings();
    unexamined(put_settings(st.record, st.fields, *settings));
    return append_record(st.table, st.record);
}

}  // namespace

ErrorCode prepare_settings_table(SettingsTable* out, Settings* settings) {
    bool exists = false;
    if (ErrorCode e = table_exists(ct::SETUP.name, &exists)) return e;
    if (!exists)
        if (ErrorCode e = create_settings_table()) return e;

    SettingsTable st;
    if (ErrorCode e = open_table(ct::SETUP.name, &st.table, 0, 0)) return e;
    ErrorCode e = open_record_buffer(st.table, &st.record);
    // A field that the table lacks (made by other software) is passed over:
    // its value stays as it is in *settings.
    if (e == OK) unexamined(look_up_settings_fields(st.table, st.fields));
    if (e == OK) e = load_or_append_settings_row(st, settings);
    if (e != OK) return close_after(st.table, e);
    *out = st;
    return OK;
}

ErrorCode build_index(const std::string& name, int mode, int number) {
    if (mode == KEY_PRIMARY) {
        if (number < 1 || number > ct::MAX_FIELDS) return ERR_INVALID_ARGUMENT;
        int fields[ct::MAX_FIELDS];
        for (int i = 0; i < number; ++i) fields[i] = i + 1;
        return add_key(name, number, fields, KEY_PRIMARY);
    }
    if (mode == KEY_SECONDARY_MAINTAINED) {
        const int fields[1] = {number};
        return add_key(name, 1, fields, KEY_SECONDARY_MAINTAINED);
    }
    return ERR_INVALID_ARGUMENT;
}

namespace {

// A field of the record buffer as the user would type it again, into *out.
ErrorCode field_text(TableHandle t, RecordHandle r, int f, std::string* out) {
    std::string type;
    if (ErrorCode e = field_type(t, f, &type)) return e;
    if (type[0] == 'A') {
        char text[256] = {};
        if (ErrorCode e = get_alpha(r, f, sizeof text, text)) return e;
        // Built in place: one expression of temporaries makes the
        // optimising compiler warn of overlapping copies that cannot happen.
        std::string quoted = "\"";
        quoted += text;
        quoted += '"';
        *out = quoted;
        return OK;
    }
    double value = 0;
    if (ErrorCode e = get_double(r, f, &value)) return e;
    char number[32];
    std::snprintf(number, sizeof number, "%.15g", value);
    *out = number;
    return OK;
}

// The key of the current row, its fields as field_text gives them, into *key.
ErrorCode row_key(TableHandle t, RecordHandle r, const ct::TableDef& def, std::string* key) {
    if (ErrorCode e = get_record(t, r)) return e;
    key->clear();
    for (int f = 1; f <= def.key_fields; ++f) {
        std::string text;
        if (ErrorCode e = field_text(t, r, f, &text)) return e;
        if (f > 1) *key += ", ";
        *key += text;
    }
    return OK;
}

// The key values that stand in more than one row of an unkeyed table, as a
// line for the user: which rows to mend before the key can be built. ""
// when the rows cannot all be read: the stop then tells the engine's error
// alone.
std::string duplicate_keys(const ct::TableDef& def) {
    TableHandle t = -1;
    RecordHandle r = -1;
    if (open_table(def.name, &t, 0, 0) != OK) return "";
    std::map<std::string, int> rows;
    ErrorCode walked = open_record_buffer(t, &r);
    if (walked == OK)
        for (walked = first_record(t); walked == OK; walked = next_record(t)) {
            std::string key;
            if (ErrorCode e = row_key(t, r, def, &key)) {
                walked = e;
                break;
            }
            ++rows[key];
        }
    unexamined(close_table(t));  // a handle only read through
    if (walked != ERR_END_OF_TABLE && walked != ERR_EMPTY_TABLE) return "";
    std::string listed;
    int shown = 0, more = 0;
    for (const auto& [key, count] : rows) {
        if (count < 2) continue;
        if (shown == 5) {
            ++more;
            continue;
        }
        listed += (shown++ ? "; " : "") + key + " in " + std::to_string(count) + " rows";
    }
    if (listed.empty()) return "";
    if (more) listed += "; " + std::to_string(more) + " more";
    return std::string(def.name) + ": the same key stands in more than one row: " + listed +
           ". Mend those rows (change or delete all but one of each) and install again.";
}

}  // namespace

namespace {

// A stop with what the engine said of the file to blame, taken at once: the
// commit that follows a stop succeeds and clears it.
InstallResult stop(const char* label, ErrorCode e) { return {label, e, error_detail()}; }

InstallResult install_steps(const std::function<void(int help_code)>& progress) {
    progress(ct::HELP_EXAMINING);
    // A table that does not exist or has no key is passed over; any other
    // failure is met again by the table's build_index below, and stops there.
    for (const ct::TableDef* def : ct::INSTALLED_TABLES) unexamined(drop_key(def->name, 0));

    for (const ct::TableDef* def : ct::INSTALLED_TABLES) {
        bool exists = false;
        if (ErrorCode e = table_exists(def->name, &exists)) return stop("TBLCRT1", e);
        if (!exists) {
            progress(def->create_help);
            if (ErrorCode e = create_from(*def)) return stop(def->name, e);
        }
        progress(def->keys_help);
        if (ErrorCode e = build_index(def->name, KEY_PRIMARY, def->key_fields))
            return e == ERR_KEY_VIOLATION ? InstallResult{def->name, e, duplicate_keys(*def)} : stop(def->name, e);
        for (int i = 0; i < def->secondary_count; ++i)
            if (ErrorCode e = build_index(def->name, KEY_SECONDARY_MAINTAINED, def->secondary[i]))
                return stop(def->name, e);
    }
    progress(ct::HELP_DONE);
    return {};
}

}  // namespace

// The steps run in memory as one group, so that each table is written once,
// as it ends (a table whose key is only dropped and built again is not
// written at all when its files stay the same), in one commit. A stop
// commits what was done before it, as the steps one by one would have left
// it.
InstallResult install_data_files(const std::function<void(int help_code)>& progress) {
    if (ErrorCode e = begin_changes()) return stop("TBLCRT1", e);
    InstallResult result = install_steps(progress);
    if (ErrorCode e = commit_changes(); e != OK && result.code == OK) result = stop("TBLCRT1", e);
    return result;
}

}  // namespace tables::installation
