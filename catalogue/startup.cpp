#include <cstdint>

#include "app/companions.h"
#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/help.h"
#include "catalogue/program.h"
#include "screen/kit.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

// The catalogue's limits: swap buffer in kilobytes, tables, record buffers,
// locks, files.
constexpr app::EngineLimits ENGINE_LIMITS{47, 11, 20, 32, 20};

// The look-ups' results are not examined: a field that is missing keeps
// handle 0, which every later call refuses.
void look_up(TableHandle table, const char* name, FieldHandle* field) {
    tables::field_handle(table, name, field);
}

// A catalogue table that has lost its primary key (an installation that was
// interrupted leaves that) would take rows with duplicate keys, and one that
// has lost a secondary index (both of its files) would fail in the middle of
// the work: the program does not start on either, and says what mends it.
void require_keys(Program& p, TableHandle table, RecordHandle record, const char* name) {
    const ct::TableDef* def = ct::find_table(name);
    if (!def) return;
    bool keyed = true;
    if (def->key_fields > 0) {
        const tables::ErrorCode e = tables::search_key(table, record, def->key_fields, tables::SEARCH_FIRST);
        keyed = e == tables::OK || e == tables::ERR_RECORD_NOT_FOUND;
        tables::first_record(table);
    }
    for (int i = 0; keyed && i < def->secondary_count; ++i) {
        TableHandle view = -1;
        const tables::ErrorCode e = tables::open_table(name, &view, def->secondary[i], 0);
        if (e == tables::OK) tables::close_table(view);
        else if (e == tables::ERR_INDEX_NOT_FOUND) keyed = false;
        else app::fatal_error(p.desk, name, e);
    }
    if (!keyed)
        app::fatal_message(p.desk, name, tables::error_text(tables::ERR_INDEX_NOT_FOUND) + ", run INSTALL",
                           app::install_hint());
}

// open_data_file, then the key check.
void open_catalogue_table(Program& p, TableHandle* table, RecordHandle* record, const char* name) {
    app::open_data_file(p.desk, table, record, name);
    require_keys(p, *table, *record, name);
}

// A value that cannot be read keeps its built-in default.
void read_settings(Program& p) {
    app::open_data_file(p.desk, &p.SETUP.table, &p.SETUP.record, ct::SETUP.name);
    tables::installation::look_up_settings_fields(p.SETUP.table, p.SETUP.fields);
    tables::installation::read_settings_row(p.SETUP, &p.settings);
    p.desk.colours = app::Colours(p.settings);
}

void open_printer(Program& p) {
    const PrinterChoice choice = choose_printer(p.printer, p.settings.prnport);
    if (choice.fell_back) app::message_box("Invalid Print Port, using LPT1:");
    if (!choice.format_problem.empty()) app::message_box(choice.format_problem.c_str());
}

void open_book_tables(Program& p) {
    app::show_help(p.desk, HELP_OPENING_BOOKHDR);
    open_catalogue_table(p, &p.BOOKHDR, &p.bookhdr_record, "BOOKHDR");
    BookHdrFields& h = p.bookhdr;
    look_up(p.BOOKHDR, "BOOK_CODE", &h.BOOK_CODE);
    look_up(p.BOOKHDR, "TITLE", &h.TITLE);
    look_up(p.BOOKHDR, "ISBN", &h.ISBN);
    look_up(p.BOOKHDR, "CAT_CODE", &h.CAT_CODE);
    look_up(p.BOOKHDR, "COMMENT", &h.COMMENT);
    if (tables::ErrorCode e = tables::open_table("BOOKHDR", &p.BOOKHDR_TITLE, h.TITLE, 0))
        app::fatal_error(p.desk, "BOOKHDR", e);

    app::show_help(p.desk, HELP_OPENING_BOOKDET);
    open_catalogue_table(p, &p.BOOKDET, &p.bookdet_record, "BOOKDET");
    BookDetFields& d = p.bookdet;
    look_up(p.BOOKDET, "BOOKCODE", &d.BOOKCODE);
    look_up(p.BOOKDET, "EDITION", &d.EDITION);
    look_up(p.BOOKDET, "COPYRIGHT", &d.COPYRIGHT);
    look_up(p.BOOKDET, "PUB_CODE", &d.PUB_CODE);
    look_up(p.BOOKDET, "COV_CODE", &d.COV_CODE);
    look_up(p.BOOKDET, "COV_PRICE", &d.COV_PRICE);
    look_up(p.BOOKDET, "LOC_CODE", &d.LOC_CODE);
    look_up(p.BOOKDET, "NUM_COPYS", &d.NUM_COPYS);

    app::show_help(p.desk, HELP_OPENING_BOOKAUTH);
    open_catalogue_table(p, &p.BOOKAUTH, &p.bookauth_record, "BOOKAUTH");
    BookAuthFields& a = p.bookauth;
    look_up(p.BOOKAUTH, "BOOK_CODE", &a.BOOK_CODE);
    look_up(p.BOOKAUTH, "AUTH_LAST", &a.AUTH_LAST);
    look_up(p.BOOKAUTH, "AUTH_FRST", &a.AUTH_FRST);
}

void open_lookup_table(Program& p, int kind, int help) {
    const ct::LookupKind& k = ct::LOOKUP_KINDS[kind];
    LookupTable& l = p.lookups[kind];
    l.name = k.table->name;
    l.label = k.label;
    l.width = k.width;
    app::show_help(p.desk, help);
    open_catalogue_table(p, &l.table, &l.record, l.name);
    look_up(l.table, k.desc_field, &l.desc);
    look_up(l.table, "LKP_CODE", &l.LKP_CODE);
    l.counter = p.SETUP.field(k.counter_position);
}

}  // namespace

void start_up(Program& p) {
    p.desk.help = CATALOGUE_HELP;
    app::install_field_help(p.desk);
    app::close_data_on_termination();
    app::shade_background(p.desk);
    app::show_about_box();
    app::start_engine(p.desk, ENGINE_LIMITS);
    read_settings(p);
    open_printer(p);
    app::draw_title_line(p.desk, CATALOGUE_TITLE, p.settings.licensee);
    app::open_message_window(p.desk);
    open_book_tables(p);
    open_lookup_table(p, KIND_PUBLISHER, HELP_OPENING_PUBLKP);
    open_lookup_table(p, KIND_LOCATION, HELP_OPENING_LOCLKP);
    open_lookup_table(p, KIND_CATEGORY, HELP_OPENING_CATLKP);
    open_lookup_table(p, KIND_COVER_TYPE, HELP_OPENING_COVLKP);
    app::show_help(p.desk, HELP_MENU);
    build_menus(p);
}

}  // namespace catalogue
