// install: the setup program's start-up, main menu and main loop. Creates the
// catalogue's data files in the current directory, and changes the licensee
// name and the printer port of the settings row.
#include "app/desktop.h"
#include "app/messages.h"
#include "screen/kit.h"
#include "screen/terminal.h"
#include "setup/help.h"
#include "setup/program.h"
#include "tables/engine.h"

namespace setup {

namespace {

// The setup program's limits: swap buffer in kilobytes, tables, record
// buffers, locks, files.
constexpr app::EngineLimits ENGINE_LIMITS{43, 10, 20, 32, 20};

void build_menus(Program& p) {
    p.port_menu = define_port_menu(p);
    p.exit_menu = app::define_exit_menu(p.desk, EXIT_ITEM_HELP, RETURN_ITEM_HELP);
    const app::MenuItem items[] = {
        {1, 2, "1. Install Data Files    ", "Create the data files neccessary for TKR",
         [&p](int) { return install_data_files(p); }},
        {2, 2, "2. Edit Licensee Name    ", "Change the licensee name for Tomekeeper",
         [&p](int) { return edit_licensee(p); }},
        {3, 2, "3. Select Printer Port   ", "Select the LPT port to use when printing reports",
         [&p](int) { return app::run_sub_menu(p.desk, p.port_menu); }},
        {4, 2, "4. Exit to DOS           ", EXIT_ITEM_HELP,
         [&p](int) { return app::run_sub_menu(p.desk, p.exit_menu); }},
    };
    const app::Colours& c = p.desk.colours;
    p.main_menu = app::define_menu(p.desk, {5, 24, 12, 51, c.MNU_FG, c.MNU_FG_H, " Main Menu ", true}, items);
}

void start_up(Program& p, bool show_about) {
    p.desk.help = SETUP_HELP;
    app::install_field_help(p.desk);
    app::close_data_on_termination();
    app::shade_background(p.desk);
    if (show_about) app::show_about_box();
    app::start_engine(p.desk, ENGINE_LIMITS);
    prepare_settings(p);
    app::draw_title_line(p.desk, SETUP_TITLE, p.settings.licensee);
    app::open_message_window(p.desk);
    app::show_help(p.desk, HELP_MENU);
    build_menus(p);
}

[[noreturn]] void run_main_loop(Program& p) {
    for (;;) {
        screen::run_menu(p.main_menu);
        app::run_sub_menu(p.desk, p.exit_menu);
    }
}

}  // namespace

}  // namespace setup

int main(int argc, char**) {
    // Lives until the process ends: menu routines keep references to it.
    static setup::Program program;
    screen::set_program_name(app::SYSTEM_NAME);
    screen::start_terminal();
    setup::start_up(program, argc < 2);
    setup::run_main_loop(program);
}
