/*
 * Opens the catalogue's tables through the engine and, separately, checks the files of one table.
 * Opening starts with SETUP, because the book and lookup counters all refer to its handle and
 * record buffer; the book tables follow, then each lookup table twice, on its primary key and on
 * its code index. Both functions stop at the first error: the check returns it as text, while
 * opening reports it and returns the code.
 */
#include "open_catalogue.h"

#include "catalogue/rules/defined_fields.h"
#include "data_directory.h"

namespace tool {

namespace ct = tables::catalogue_tables;

std::string table_files_problem(const std::string& dir, const ct::TableDef& def) {
    bool exists = false;
    tables::ErrorCode e = tables::table_exists(def.name, &exists);
    // A missing table is an answer, not an error, to table_exists; making it one here skips the
    // remaining steps.
    if (e == tables::OK && !exists) e = tables::ERR_FILE_NOT_FOUND;
    tables::TableHandle t = -1;
    if (e == tables::OK) e = tables::open_table(def.name, &t, 0, 0);
    if (e == tables::OK) e = tables::verify_table(def.name);
    for (int i = 0; e == tables::OK && i < def.secondary_count; ++i) {
        tables::TableHandle view = -1;
        e = tables::open_table(def.name, &view, def.secondary[i], 0);
        if (e == tables::OK) e = tables::close_table(view);
    }
    std::string detail = tables::error_detail();  // of the failed call, before the close
    if (t >= 0) {
        const tables::ErrorCode closed = tables::close_table(t);
        // A failed close counts only when nothing failed earlier, so the first error keeps its own
        // detail.
        if (e == tables::OK && closed != tables::OK) {
            e = closed;
            detail = tables::error_detail();
        }
    }
    return e == tables::OK
               ? ""
               : engine_error(in_directory(dir, data_file_name(dir, def.name)), e, detail) + mend_of(def.name, e);
}

tables::ErrorCode open_catalogue(const std::string& dir, Catalogue* c) {
    // Reports its own failures, so callers just return the code; the direct open_table calls below
    // must call table_error themselves.
    auto open = [&](const char* name, tables::TableHandle* t, tables::RecordHandle* r) {
        bool exists = false;
        tables::ErrorCode code = tables::table_exists(name, &exists);
        if (code == tables::OK && !exists) code = tables::ERR_FILE_NOT_FOUND;
        if (code == tables::OK) code = tables::open_table(name, t, 0, 0);
        if (code == tables::OK && r) code = tables::open_record_buffer(*t, r);
        if (code != tables::OK) {
            table_error(dir, name, code);
            return code;
        }
        // Rows are read and written by the defined positions.
        std::string detail;
        // The result of find_table is dereferenced at once, so name must be a defined table.
        if ((code = catalogue::check_defined_fields(*t, *ct::find_table(name), &detail)) != tables::OK)
            table_error(dir, name, code, detail);
        return code;
    };
    // Nothing is created here: a directory without a catalogue is refused.
    tables::ErrorCode e = open("SETUP", &c->setup.table, &c->setup.record);
    if (e != tables::OK) return e;
    // Every value of the row counts (the counters are checked against the
    // codes in use): one that cannot be read fails the command.
    e = tables::installation::look_up_settings_fields(c->setup.table, c->setup.fields);
    if (e == tables::OK) e = tables::first_record(c->setup.table);
    if (e == tables::OK) e = tables::get_record(c->setup.table, c->setup.record);
    if (e == tables::OK) e = tables::installation::get_settings(c->setup.record, c->setup.fields, &c->settings);
    if (e != tables::OK) {
        table_error(dir, "SETUP", e);
        return e;
    }
    catalogue::BookTables& b = c->books;
    if ((e = open("BOOKHDR", &b.bookhdr_by_code, &b.bookhdr_record)) != tables::OK) return e;
    if ((e = tables::open_table("BOOKHDR", &c->by_title, ct::BOOKHDR_TITLE, 0)) != tables::OK) {
        table_error(dir, "BOOKHDR", e);
        return e;
    }
    // The same handle as by_title, so moving one moves the other; codes are searched through
    // bookhdr_by_code instead.
    b.bookhdr = c->by_title;
    if ((e = open("BOOKDET", &b.bookdet, &b.bookdet_record)) != tables::OK) return e;
    if ((e = open("BOOKAUTH", &b.bookauth, &b.bookauth_record)) != tables::OK) return e;
    b.book_counter = {c->setup.table, c->setup.record, ct::SETUP_BOOK_CODE};
    for (const ct::LookupKind& k : ct::LOOKUP_KINDS) {
        // The kind is the index into arrays of four, so it must stay within 0 to 3.
        catalogue::LookupHandles& l = c->lookups[k.kind];
        if ((e = open(k.table->name, &l.table, &l.record)) != tables::OK) return e;
        l.desc_field = ct::LOOKUP_DESC_FIELD;
        c->counters[k.kind] = {c->setup.table, c->setup.record, k.counter_position};
        // A description is found by its code through the index, not a scan.
        catalogue::LookupHandles& by_code = c->by_code[k.kind];
        // The copy carries over the record buffer and desc_field, and the open below replaces only
        // the table handle. Reading through either entry therefore overwrites the same buffer.
        by_code = l;
        if ((e = tables::open_table(k.table->name, &by_code.table, ct::LOOKUP_CODE_FIELD, 0)) != tables::OK) {
            table_error(dir, k.table->name, e);
            return e;
        }
    }
    return tables::OK;
}

}  // namespace tool
