#include "tables/installation.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace tables::installation {

namespace ct = catalogue_tables;

namespace {

ErrorCode create_from(const ct::TableDef& def) {
    return create_table(def.name, def.field_count, def.names, def.types);
}

// Handle of SETUP field `position` (1-based) in the array of used fields.
FieldHandle setup_field(const FieldHandle fields[SETTINGS_FIELD_COUNT], int position) {
    return fields[position - 1];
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

void look_up_settings_fields(TableHandle table, FieldHandle fields[SETTINGS_FIELD_COUNT]) {
    for (int i = 0; i < SETTINGS_FIELD_COUNT; ++i) field_handle(table, ct::SETUP.names[i], &fields[i]);
}

void put_settings(RecordHandle record, const FieldHandle fields[SETTINGS_FIELD_COUNT],
                  const Settings& settings) {
    put_alpha(record, setup_field(fields, ct::SETUP_LICENSEE), settings.licensee);
    for (int i = 0; i < ct::COUNTER_COUNT; ++i)
        put_long(record, setup_field(fields, ct::SETUP_BOOK_CODE + i), settings.counters[i]);
    for (int i = 0; i < ct::COLOUR_COUNT; ++i)
        put_short(record, setup_field(fields, ct::SETUP_MNU_FG + i), settings.colours[i]);
    put_short(record, setup_field(fields, ct::SETUP_PRNPORT), settings.prnport);
}

void get_settings(RecordHandle record, const FieldHandle fields[SETTINGS_FIELD_COUNT],
                  Settings* settings) {
    get_alpha(record, setup_field(fields, ct::SETUP_LICENSEE), ct::LICENSEE_SIZE, settings->licensee);
    for (int i = 0; i < ct::COUNTER_COUNT; ++i)
        get_long(record, setup_field(fields, ct::SETUP_BOOK_CODE + i), &settings->counters[i]);
    for (int i = 0; i < ct::COLOUR_COUNT; ++i)
        get_short(record, setup_field(fields, ct::SETUP_MNU_FG + i), &settings->colours[i]);
    get_short(record, setup_field(fields, ct::SETUP_PRNPORT), &settings->prnport);
}

ErrorCode read_settings_row(const SettingsTable& table, Settings* settings) {
    if (ErrorCode e = first_record(table.table)) return e;
    if (ErrorCode e = get_record(table.table, table.record)) return e;
    get_settings(table.record, table.fields, settings);
    return OK;
}

ErrorCode prepare_settings_table(SettingsTable* out, Settings* settings) {
    bool exists = false;
    if (ErrorCode e = table_exists(ct::SETUP.name, &exists)) return e;
    if (!exists)
        if (ErrorCode e = create_settings_table()) return e;

    SettingsTable st;
    if (ErrorCode e = open_table(ct::SETUP.name, &st.table, 0, 0)) return e;
    if (ErrorCode e = open_record_buffer(st.table, &st.record)) {
        close_table(st.table);
        return e;
    }
    look_up_settings_fields(st.table, st.fields);

    long rows = 0;
    record_count(st.table, &rows);
    if (rows == 0) {
        // A new table, or one left empty by a crash right after it was created.
        *settings = builtin_settings();
        put_settings(st.record, st.fields, *settings);
        append_record(st.table, st.record);
    } else {
        read_settings_row(st, settings);
    }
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

// A field of the current record as the user would type it again.
std::string field_text(TableHandle t, RecordHandle r, int f) {
    std::string type;
    field_type(t, f, &type);
    if (type[0] == 'A') {
        char text[256] = {};
        get_alpha(r, f, sizeof text, text);
        return "\"" + std::string(text) + "\"";
    }
    double value = 0;
    get_double(r, f, &value);
    char number[32];
    std::snprintf(number, sizeof number, "%.15g", value);
    return number;
}

// The key values that stand in more than one row of an unkeyed table, as a
// line for the user: which rows to mend before the key can be built.
std::string duplicate_keys(const ct::TableDef& def) {
    TableHandle t = -1;
    RecordHandle r = -1;
    if (open_table(def.name, &t, 0, 0) != OK) return "";
    std::map<std::string, int> rows;
    if (open_record_buffer(t, &r) == OK)
        for (ErrorCode e = first_record(t); e == OK; e = next_record(t)) {
            get_record(t, r);
            std::string key;
            for (int f = 1; f <= def.key_fields; ++f) key += (f > 1 ? ", " : "") + field_text(t, r, f);
            ++rows[key];
        }
    close_table(t);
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
    for (const ct::TableDef* def : ct::INSTALLED_TABLES) drop_key(def->name, 0);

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
    if (ErrorCode e = commit_changes(); e != OK && result.code == OK)
        result = stop("TBLCRT1", e);
    return result;
}

}  // namespace tables::installation
