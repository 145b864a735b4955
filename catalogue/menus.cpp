#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/book_screen.h"
#include "catalogue/help.h"
#include "catalogue/lookup_editor.h"
#include "catalogue/program.h"
#include "catalogue/report_window.h"
#include "catalogue/reports/books_by_author.h"
#include "catalogue/reports/books_by_category.h"
#include "catalogue/reports/books_by_title.h"
#include "catalogue/reports/library_investment.h"
#include "screen/kit.h"

namespace catalogue {

namespace {

screen::ItemRoutine edit_lookup_kind(Program& p, int kind) {
    return [&p, kind](int) {
        edit_lookup(p, kind);
        return 0;
    };
}

screen::ItemRoutine print_report_item(Program& p, const ReportDefinition& report) {
    return [&p, &report](int) { return print_report(p, report); };
}

constexpr const char* RETURN_HELP = "Return to the Tomekeeper Main Menu";

}  // namespace

void build_menus(Program& p) {
    const app::Colours& c = p.desk.colours;
    auto close_menu = [](int) { return -1; };

    const app::MenuItem main_items[] = {
        {1, 2, "1. Enter/Edit Books   ", "Add, change, or delete a book, edition, or author entry",
         [&p](int) { return edit_books(p); }},
        {2, 2, "2. Print Reports      ", "Select from a menu of available reports, and print",
         [&p](int) { return app::run_sub_menu(p.desk, p.reports_menu); }},
        {3, 2, "3. Edit Lookup Files  ", "Add, change, or delete information from the lookup files",
         [&p](int) { return app::run_sub_menu(p.desk, p.lookup_menu); }},
        {4, 2, "4. Exit to DOS        ", "Leave Tomekeeper, and enter DOS",
         [&p](int) { return app::run_sub_menu(p.desk, p.exit_menu); }},
    };
    p.main_menu = app::define_menu(p.desk, {6, 24, 13, 51, c.MNU_FG, c.MNU_FG_H, " Main Menu ", true}, main_items);

    const app::MenuItem report_items[] = {
        {1, 2, "1. Books by Title (Long)  ", "Print a list of Books in order by title, with detail information",
         print_report_item(p, BOOKS_BY_TITLE)},
        {2, 2, "2. Library Investment     ", "Print a library investment report",
         print_report_item(p, LIBRARY_INVESTMENT)},
        {3, 2, "3. Books by Category      ", "Print a list of Books in order by Category",
         print_report_item(p, BOOKS_BY_CATEGORY)},
        {4, 2, "4. Books by Author        ", "Print a list of Books in order by Author",
         print_report_item(p, BOOKS_BY_AUTHOR)},
        {5, 2, "5. Exit to Main Menu      ", RETURN_HELP, close_menu},
    };
    p.reports_menu =
        app::define_menu(p.desk, {6, 26, 14, 57, c.SMN_FG, c.MNU_FG_H, " Reports Menu ", true}, report_items);

    const app::MenuItem lookup_items[] = {
        {1, 2, "1. Add/Edit Categories ", "Add, change, or delete lookup categories",
         edit_lookup_kind(p, KIND_CATEGORY)},
        {2, 2, "2. Add/Edit Publishers ", "Add, change, or delete lookup publishers",
         edit_lookup_kind(p, KIND_PUBLISHER)},
        {3, 2, "3. Add/Edit Cover Types", "Add, change, or delete lookup cover types",
         edit_lookup_kind(p, KIND_COVER_TYPE)},
        {4, 2, "4. Add/Edit Locations  ", "Add, change, or delete lookup locations",
         edit_lookup_kind(p, KIND_LOCATION)},
        {5, 2, "5. Exit to Main Menu   ", RETURN_HELP, close_menu},
    };
    p.lookup_menu =
        app::define_menu(p.desk, {6, 26, 14, 54, c.SMN_FG, c.MNU_FG_H, " Lookup Files ", true}, lookup_items);

    p.exit_menu = app::define_exit_menu(p.desk, "Exit Tomekeeper, and enter DOS", RETURN_HELP);
}

void run_main_loop(Program& p) {
    for (;;) {
        screen::run_menu(p.main_menu);
        app::run_sub_menu(p.desk, p.exit_menu);
    }
}

}  // namespace catalogue
