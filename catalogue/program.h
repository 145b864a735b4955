// The catalogue program's program-wide state: table, record and field handles,
// the code counters, the licensee, the colours, the printer stream and the
// window handles. Start-up (startup.cpp) fills in the one instance, which
// main owns; every screen and report gets it by reference.
#pragma once

#include <cstdint>

#include "app/desktop.h"
#include "catalogue/reports/printer.h"
#include "catalogue/rules/book_search.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace catalogue {

using tables::FieldHandle;
using tables::RecordHandle;
using tables::TableHandle;

// Field handles, looked up at start-up by the names of the table definitions.
// A table whose fields stand elsewhere is refused at start-up, so that each
// handle is its field's defined position (ct::BOOKHDR_TITLE, ...), by which
// the book writer and the reports reach the same fields.
struct BookHdrFields {
    FieldHandle BOOK_CODE = 0, TITLE = 0, ISBN = 0, CAT_CODE = 0, COMMENT = 0;
};
struct BookDetFields {
    FieldHandle BOOKCODE = 0, EDITION = 0, COPYRIGHT = 0, PUB_CODE = 0, COV_CODE = 0, COV_PRICE = 0, LOC_CODE = 0,
                NUM_COPYS = 0;
};
struct BookAuthFields {
    FieldHandle BOOK_CODE = 0, AUTH_LAST = 0, AUTH_FRST = 0;
};

// Lookup kinds, the index of Program::lookups.
enum LookupKindNumber : int { KIND_CATEGORY = 0, KIND_PUBLISHER = 1, KIND_COVER_TYPE = 2, KIND_LOCATION = 3 };
inline constexpr int LOOKUP_KIND_COUNT = 4;

// One lookup table with everything the lookup fields, the pick list and the
// editor need of its kind.
struct LookupTable {
    const char* name = nullptr;   // "CATLKP", ...
    const char* label = nullptr;  // "Category", ...
    int width = 0;                // description length; a buffer holds width + 1
    TableHandle table = -1;       // open on its primary key, the description
    RecordHandle record = -1;
    FieldHandle desc = 0;      // CAT_DESC, PUB_DESC, COV_DESC, LOC_DESC (field 1)
    FieldHandle LKP_CODE = 0;  // field 2
    FieldHandle counter = 0;   // its code counter in SETUP (CAT_CODE, ...)
};

// The handles of a lookup table as the screen-free rules take them.
inline LookupHandles lookup_handles(const LookupTable& lookup) {
    return LookupHandles{lookup.table, lookup.record, lookup.desc};
}

// The longest query the search window takes, and its buffer.
inline constexpr int SEARCH_QUERY_LENGTH = 60;
inline constexpr int SEARCH_QUERY_SIZE = SEARCH_QUERY_LENGTH + 1;

struct Program {
    // Colours, help table, background and message window handles.
    app::Desktop desk;

    // SETUP's table, record buffer and field handles, open from start-up to
    // the exit, and its row as start-up read it (licensee, code counters,
    // colours, printer port). Handing out a code reads the row afresh
    // (rules/code_counter.h); the counters read here are not used for it.
    tables::installation::SettingsTable SETUP;
    tables::installation::Settings settings = tables::installation::builtin_settings();

    TableHandle BOOKHDR = -1;        // code order
    TableHandle BOOKHDR_TITLE = -1;  // title order (index field 2), uses bookhdr_record
    RecordHandle bookhdr_record = -1;
    BookHdrFields bookhdr;

    TableHandle BOOKDET = -1;
    RecordHandle bookdet_record = -1;
    BookDetFields bookdet;

    TableHandle BOOKAUTH = -1;
    RecordHandle bookauth_record = -1;
    BookAuthFields bookauth;

    // By kind: CATLKP, PUBLKP, COVLKP, LOCLKP.
    LookupTable lookups[LOOKUP_KIND_COUNT];
    LookupTable& CATLKP() { return lookups[KIND_CATEGORY]; }
    LookupTable& PUBLKP() { return lookups[KIND_PUBLISHER]; }
    LookupTable& COVLKP() { return lookups[KIND_COVER_TYPE]; }
    LookupTable& LOCLKP() { return lookups[KIND_LOCATION]; }

    PrinterStream printer;

    // The search window's words of the books, kept between searches, and
    // its query, kept between openings.
    BookSearch search;
    char search_query[SEARCH_QUERY_SIZE] = {};

    int main_menu = -1;
    int reports_menu = -1;
    int lookup_menu = -1;
    int exit_menu = -1;
};

// The handles the book writer works through; books are inserted through the
// title view, so that it stands on a new book.
inline BookTables book_tables(const Program& p) {
    return BookTables{
        p.BOOKHDR_TITLE,
        p.BOOKHDR,
        p.bookhdr_record,
        p.BOOKDET,
        p.bookdet_record,
        p.BOOKAUTH,
        p.bookauth_record,
        CodeCounter{p.SETUP.table, p.SETUP.record, p.SETUP.field(tables::catalogue_tables::SETUP_BOOK_CODE)}};
}

// Start-up, in its order: shaded screen, About box, table engine, settings,
// printer, title line, message window, the tables, the menus. Any table-engine
// failure on the way ends the program through fatal_error. The terminal must
// be started (screen::start_terminal).
void start_up(Program& program);

// The four menus, defined once into their window handles (menus.cpp).
void build_menus(Program& program);

// Runs the main menu for ever; when it is left, the exit menu. Leaves the
// program only through "Exit to DOS" (exit code 0) or a fatal error.
[[noreturn]] void run_main_loop(Program& program);

}  // namespace catalogue
