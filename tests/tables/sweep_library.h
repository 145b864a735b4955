// The library the fault and power-cut sweeps (fault_sweep.h) run on, and
// the kinds of change they make on it: each kind opens what it needs before
// the counting starts, then makes its change through the engine.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace sweep {

namespace ct = tables::catalogue_tables;

inline const char* const kPlainNames[] = {"N", "NAME"};
inline const char* const kPlainTypes[] = {"N", "A20"};

// Handles the changes use, opened before the counting starts.
struct Handles {
    tables::TableHandle books = 0, by_title = 0, authors = 0, setup = 0;
    tables::RecordHandle book = 0, author = 0, settings = 0;
};
inline Handles g_open;

// Keeps the first failure of calls that are all made.
inline void keep_first(tables::ErrorCode* first, tables::ErrorCode e) {
    if (*first == tables::OK) *first = e;
}

inline tables::ErrorCode put_book(tables::RecordHandle r, int code, const std::string& title, int cat) {
    tables::ErrorCode e = tables::put_long(r, 1, code);
    keep_first(&e, tables::put_alpha(r, 2, title.c_str()));
    keep_first(&e, tables::put_alpha(r, 3, ("ISBN " + std::to_string(code * 7919)).c_str()));
    keep_first(&e, tables::put_long(r, 4, cat));
    keep_first(&e, tables::put_alpha(r, 5, code % 3 ? "a remark" : ""));
    return e;
}

// BOOKHDR (its books two codes apart from 2, twelve to a block, the last
// block holding one), BOOKAUTH, SETUP with its row, an unkeyed PLAIN and
// the work table CATTEMP.
inline tables::ErrorCode make_library(const std::string& dir, int books) {
    using namespace tables;
    if (ErrorCode e = init_engine_at(dir)) return e;
    ErrorCode e = OK;
    for (const ct::TableDef* def : {&ct::BOOKHDR, &ct::BOOKAUTH}) {
        if (!e) e = create_table(def->name, def->field_count, def->names, def->types);
        if (!e) e = installation::build_index(def->name, KEY_PRIMARY, def->key_fields);
        for (int i = 0; !e && i < def->secondary_count; ++i)
            e = installation::build_index(def->name, KEY_SECONDARY_MAINTAINED, def->secondary[i]);
    }
    installation::SettingsTable st;
    installation::Settings settings;
    if (!e) e = installation::prepare_settings_table(&st, &settings);
    if (!e) e = create_table("PLAIN", 2, kPlainNames, kPlainTypes);
    if (!e) e = create_table("CATTEMP", 2, kPlainNames, kPlainTypes);
    TableHandle t = 0, a = 0, p = 0, w = 0;
    RecordHandle r = 0, ar = 0, pr = 0, wr = 0;
    if (!e) e = open_table("BOOKHDR", &t, 0, 0);
    if (!e) e = open_record_buffer(t, &r);
    if (!e) e = open_table("BOOKAUTH", &a, 0, 0);
    if (!e) e = open_record_buffer(a, &ar);
    if (!e) e = open_table("PLAIN", &p, 0, 0);
    if (!e) e = open_record_buffer(p, &pr);
    if (!e) e = open_table("CATTEMP", &w, 0, 0);
    if (!e) e = open_record_buffer(w, &wr);
    if (!e) e = begin_changes();
    for (int i = 1; !e && i <= books; ++i) {
        e = put_book(r, 2 * i, "TITLE " + std::to_string((i * 37) % books), i % 5);
        if (!e) e = insert_record(t, r);
        if (!e) e = put_long(ar, 1, 2 * i);
        if (!e) e = put_alpha(ar, 2, i % 2 ? "AUSTEN" : "BRONTE");
        if (!e) e = put_alpha(ar, 3, "JANE");
        if (!e) e = insert_record(a, ar);
    }
    for (int i = 0; !e && i < 30; ++i) {
        e = put_long(pr, 1, (i * 17) % 30);
        if (!e) e = put_alpha(pr, 2, ("ROW " + std::to_string(i)).c_str());
        if (!e) e = append_record(p, pr);
        if (!e) e = put_long(wr, 1, i);
        if (!e) e = append_record(w, wr);
    }
    if (!e) e = commit_changes();
    const ErrorCode x = exit_engine();
    return e ? e : x;
}

struct ChangeKind {
    const char* name;
    tables::ErrorCode (*prepare)();  // on the started engine, before the counting starts
    tables::ErrorCode (*run)();
    // The prepare makes a change of its own, before the counting starts:
    // "before" is the library with it.
    bool prepare_commits = false;
};

// The kind by its name in test output ("GetParam() = a group across tables").
inline void PrintTo(const ChangeKind& kind, std::ostream* os) { *os << kind.name; }

inline tables::ErrorCode open_for_rows() {
    using namespace tables;
    g_open = Handles();
    ErrorCode e = open_table("BOOKHDR", &g_open.books, 0, 0);
    if (!e) e = open_table("BOOKHDR", &g_open.by_title, 2, 0);
    if (!e) e = open_record_buffer(g_open.books, &g_open.book);
    if (!e) e = open_table("BOOKAUTH", &g_open.authors, 0, 0);
    if (!e) e = open_record_buffer(g_open.authors, &g_open.author);
    if (!e) e = open_table("SETUP", &g_open.setup, 0, 0);
    if (!e) e = open_record_buffer(g_open.setup, &g_open.settings);
    return e;
}

inline tables::ErrorCode find_book(int code) {
    if (tables::ErrorCode e = tables::put_long(g_open.book, 1, code)) return e;
    return tables::search_key(g_open.books, g_open.book, 1, tables::SEARCH_FIRST);
}

inline tables::ErrorCode load_tables() {
    tables::TableHandle t = 0;
    for (const char* name : {"BOOKHDR", "PLAIN", "CATTEMP"}) {
        if (tables::ErrorCode e = tables::open_table(name, &t, 0, 0)) return e;
        if (tables::ErrorCode e = tables::close_table(t)) return e;
    }
    return tables::OK;
}

inline const std::vector<ChangeKind>& change_kinds() {
    using namespace tables;
    static const std::vector<ChangeKind> kinds = {
        {"an insert that splits a full block", open_for_rows,
         [] {
             if (ErrorCode e = put_book(g_open.book, 3, "INSERTED", 2)) return e;
             return insert_record(g_open.books, g_open.book);
         }},
        {"an update that changes the key", open_for_rows,
         [] {
             if (ErrorCode e = find_book(10)) return e;
             if (ErrorCode e = put_book(g_open.book, 1001, "MOVED TO THE END", 4)) return e;
             return update_record(g_open.books, g_open.book);
         }},
        {"a delete that frees a block", open_for_rows,
         [] {
             if (ErrorCode e = last_record(g_open.books)) return e;
             return delete_record(g_open.books);
         }},
        {"a group across tables", open_for_rows,
         [] {
             // Every call is made and the commit ends the group, whatever
             // came before: the first failure is the change's result.
             ErrorCode e = begin_changes();
             keep_first(&e, put_book(g_open.book, 999, "IN A GROUP", 1));
             keep_first(&e, insert_record(g_open.books, g_open.book));
             for (const char* first : {"ANNE", "EMILY"}) {
                 keep_first(&e, put_long(g_open.author, 1, 999));
                 keep_first(&e, put_alpha(g_open.author, 2, "BRONTE"));
                 keep_first(&e, put_alpha(g_open.author, 3, first));
                 keep_first(&e, insert_record(g_open.authors, g_open.author));
             }
             keep_first(&e, first_record(g_open.setup));
             keep_first(&e, get_record(g_open.setup, g_open.settings));
             keep_first(&e, put_long(g_open.settings, 1, 999));
             keep_first(&e, update_record(g_open.setup, g_open.settings));
             keep_first(&e, commit_changes());
             return e;
         }},
        {"add_key of a primary key on a table with rows", load_tables,
         [] {
             const int key[] = {1};
             return add_key("PLAIN", 1, key, KEY_PRIMARY);
         }},
        {"add_key of a secondary index on a table with rows", load_tables,
         [] {
             const int isbn[] = {3};
             return add_key("BOOKHDR", 1, isbn, KEY_SECONDARY_MAINTAINED);
         }},
        {"drop_key on a table with rows", load_tables, [] { return drop_key("BOOKHDR", 0); }},
        {"create of a temporary table", load_tables,
         [] { return create_table("AUTHTEMP", 2, kPlainNames, kPlainTypes); }},
        {"delete of a temporary table", [] { return set_temporary("CATTEMP", true); },
         [] { return delete_table("CATTEMP"); }},
        // The log past its threshold: the change first syncs the files that
        // the prepare's change wrote and starts the log afresh.
        {"a change that finds the log past its threshold",
         [] {
             set_checkpoint_threshold(1);
             ErrorCode e = open_for_rows();
             if (!e) e = put_book(g_open.book, 5, "BEFORE THE CHECKPOINT", 3);
             if (!e) e = insert_record(g_open.books, g_open.book);
             return e;
         },
         [] {
             if (ErrorCode e = put_book(g_open.book, 7, "AFTER THE CHECKPOINT", 1)) return e;
             return insert_record(g_open.books, g_open.book);
         },
         true},
        // The group's calls before its commit look at the directory only
        // (their faults are those of the two kinds above); its commit
        // removes the table's files and writes them anew.
        {"a table deleted and created again in one group",
         [] {
             ErrorCode e = begin_changes();
             if (!e) e = delete_table("CATTEMP");
             if (!e) e = create_table("CATTEMP", 2, kPlainNames, kPlainTypes);
             return e;
         },
         [] { return commit_changes(); }},
    };
    return kinds;
}

}  // namespace sweep
