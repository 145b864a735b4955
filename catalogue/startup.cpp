#include <cstdint>
#include <string>

#include "app/companions.h"
#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/help.h"
#include "catalogue/program.h"
#include "catalogue/rules/defined_fields.h"
#include "catalogue/rules/messages.h"
#include "screen/kit.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace catalogue {

namespace {

namespace ct = tables::catalogue_tables;

// The catalogue's limits: swap buffer in kilobytes, tables, record buffers,
// locks, files.
constexpr app::EngineLimits ENGINE_LIMITS{47, 11, 20, 32, 20};

// The handle of the definition's field at `position`, looked up by its name.
// The result is not examined: the table's fields stand where the definitions
// put them (require_defined_fields), so the look-up finds that position.
FieldHandle look_up(TableHandle table, const ct::TableDef& def, int position) {
    FieldHandle field = 0;
    tables::unexamined(tables::field_handle(table, def.names[position - 1], &field));
    return field;
}

// A table whose fields stand elsewhere than the definitions put them (made by
// other software, or changed by it) would be read and written in the wrong
// fields: the program does not start on it.
void require_defined_fields(Program& p, TableHandle table, const ct::TableDef& def) {
    std::string detail;
    if (const tables::ErrorCode e = check_defined_fields(table, def, &detail))
        app::fatal_error(p.desk, def.name, e, detail);
}

// A catalogue table that has lost its primary key (an installation that was
// interrupted leaves that) would take rows with duplicate keys, and one that
// has lost a secondary index (both of its files) would fail in the middle of
// the work: the program does not start on either, and says what mends it.
void require_keys(Program& p, TableHandle table, RecordHandle record, const ct::TableDef& def) {
    const char* name = def.name;
    bool keyed = true;
    if (def.key_fields > 0) {
        const tables::ErrorCode e = tables::search_key(table, record, def.key_fields, tables::SEARCH_FIRST);
        keyed = e == tables::OK || e == tables::ERR_RECORD_NOT_FOUND;
        // Back on the first row, where opening left the table (none when it
        // is empty).
        tables::unexamined(tables::first_record(table));
    }
    for (int i = 0; keyed && i < def.secondary_count; ++i) {
        TableHandle view = -1;
        const tables::ErrorCode e = tables::open_table(name, &view, def.secondary[i], 0);
        if (e == tables::OK) tables::unexamined(tables::close_table(view));  // opened only to be tried
        else if (e == tables::ERR_INDEX_NOT_FOUND) keyed = false;
        else app::fatal_error(p.desk, name, e);
    }
    if (!keyed)
        app::fatal_message(p.desk, name, tables::error_text(tables::ERR_INDEX_NOT_FOUND) + app::RUN_INSTALL,
                           app::install_hint());
}

// open_data_file, then the checks of its fields and its keys.
void open_catalogue_table(Program& p, TableHandle* table, RecordHandle* record, const ct::TableDef& def) {
    app::open_data_file(p.desk, table, record, def.name);
    require_defined_fields(p, *table, def);
    require_keys(p, *table, *record, def);
}

// The look-ups and reads are not examined: a value that cannot be read
// keeps its built-in default.
void read_settings(Program& p) {
    app::open_data_file(p.desk, &p.SETUP.table, &p.SETUP.record, ct::SETUP.name);
    require_defined_fields(p, p.SETUP.table, ct::SETUP);
    tables::unexamined(tables::installation::look_up_settings_fields(p.SETUP.table, p.SETUP.fields));
    tables::unexamined(tables::installation::read_settings_row(p.SETUP, &p.settings));
    p.desk.colours = app::Colours(p.settings);
}

void open_printer(Program& p) {
    const PrinterChoice choice = choose_printer(p.printer, p.settings.prnport);
    if (choice.fell_back) app::message_box(INVALID_PRINT_PORT);
    if (!choice.format_problem.empty()) app::message_box(choice.format_problem.c_str());
}

void open_book_tables(Program& p) {
    app::show_help(p.desk, HELP_OPENING_BOOKHDR);
    open_catalogue_table(p, &p.BOOKHDR, &p.bookhdr_record, ct::BOOKHDR);
    BookHdrFields& h = p.bookhdr;
    h.BOOK_CODE = look_up(p.BOOKHDR, ct::BOOKHDR, ct::BOOKHDR_BOOK_CODE);
    h.TITLE = look_up(p.BOOKHDR, ct::BOOKHDR, ct::BOOKHDR_TITLE);
    h.ISBN = look_up(p.BOOKHDR, ct::BOOKHDR, ct::BOOKHDR_ISBN);
    h.CAT_CODE = look_up(p.BOOKHDR, ct::BOOKHDR, ct::BOOKHDR_CAT_CODE);
    h.COMMENT = look_up(p.BOOKHDR, ct::BOOKHDR, ct::BOOKHDR_COMMENT);
    if (tables::ErrorCode e = tables::open_table(ct::BOOKHDR.name, &p.BOOKHDR_TITLE, h.TITLE, 0))
        app::fatal_error(p.desk, ct::BOOKHDR.name, e);

    app::show_help(p.desk, HELP_OPENING_BOOKDET);
    open_catalogue_table(p, &p.BOOKDET, &p.bookdet_record, ct::BOOKDET);
    BookDetFields& d = p.bookdet;
    d.BOOKCODE = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_BOOKCODE);
    d.EDITION = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_EDITION);
    d.COPYRIGHT = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_COPYRIGHT);
    d.PUB_CODE = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_PUB_CODE);
    d.COV_CODE = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_COV_CODE);
    d.COV_PRICE = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_COV_PRICE);
    d.LOC_CODE = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_LOC_CODE);
    d.NUM_COPYS = look_up(p.BOOKDET, ct::BOOKDET, ct::BOOKDET_NUM_COPYS);

    app::show_help(p.desk, HELP_OPENING_BOOKAUTH);
    open_catalogue_table(p, &p.BOOKAUTH, &p.bookauth_record, ct::BOOKAUTH);
    BookAuthFields& a = p.bookauth;
    a.BOOK_CODE = look_up(p.BOOKAUTH, ct::BOOKAUTH, ct::BOOKAUTH_BOOK_CODE);
    a.AUTH_LAST = look_up(p.BOOKAUTH, ct::BOOKAUTH, ct::BOOKAUTH_AUTH_LAST);
    a.AUTH_FRST = look_up(p.BOOKAUTH, ct::BOOKAUTH, ct::BOOKAUTH_AUTH_FRST);
}

void open_lookup_table(Program& p, int kind, int help) {
    const ct::LookupKind& k = ct::LOOKUP_KINDS[kind];
    LookupTable& l = p.lookups[kind];
    l.name = k.table->name;
    l.label = k.label;
    l.width = k.width;
    app::show_help(p.desk, help);
    open_catalogue_table(p, &l.table, &l.record, *k.table);
    l.desc = look_up(l.table, *k.table, ct::LOOKUP_DESC_FIELD);
    l.LKP_CODE = look_up(l.table, *k.table, ct::LOOKUP_CODE_FIELD);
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
