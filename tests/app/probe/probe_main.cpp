// A test-only program that shows one piece of app/ on the real terminal, so
// that the end-to-end tests can look at it through the pseudo-terminal.
//
//   probe SCENARIO [ARGS...]
//
// Every scenario starts from the shaded background; most end with
// leave_program, a few with the exit code that tells what they saw.
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/desktop.h"
#include "app/messages.h"
#include "screen/kit.h"
#include "screen/terminal.h"
#include "tables/engine.h"

namespace {

app::Desktop desk;

// The shared help codes, and one of the probe's own.
const app::HelpLines probe_help[] = {
    app::MENU_HELP_LINES,
    app::EXIT_HELP_LINES,
    {21, {nullptr, "A line of the probe's own", nullptr}},
};

void wait_and_leave(int code) {
    screen::read_key();
    screen::leave_program(code);
}

// Marks the moment a scenario has done its work, on the background's row 1.
void done(const char* what) {
    screen::select_window(desk.background);
    screen::set_attribute(app::BACKGROUND_ATTRIBUTE);
    screen::write_at(1, 0, what);
}

int run(int argc, char** argv) {
    std::string scenario = argc > 1 ? argv[1] : "";
    const char* arg = argc > 2 ? argv[2] : "";
    app::shade_background(desk);
    desk.help = probe_help;

    if (scenario == "about") {
        app::show_about_box();
        done("after about");
        wait_and_leave(0);
    }
    if (scenario == "title") {
        app::draw_title_line(desk, arg, argc > 3 ? argv[3] : "");
        app::open_message_window(desk);
        wait_and_leave(0);
    }
    app::open_message_window(desk);
    if (scenario == "message") {
        app::message_box(arg);
        done("after message");
        wait_and_leave(0);
    }
    if (scenario == "confirm") screen::leave_program(10 + app::confirm_delete(arg));
    if (scenario == "help") {
        app::show_help(desk, std::atoi(arg));
        wait_and_leave(0);
    }
    if (scenario == "fatal") app::fatal_error(desk, arg, static_cast<tables::ErrorCode>(std::atoi(argv[3])));
    if (scenario == "open" || scenario == "open-existing") {
        if (tables::init_engine() != tables::OK) return 2;
        if (scenario == "open-existing") {
            const char* names[] = {"NAME"};
            const char* types[] = {"A10"};
            if (tables::create_table(arg, 1, names, types) != tables::OK) return 3;
        }
        tables::TableHandle table = -1;
        tables::RecordHandle record = -1;
        app::open_data_file(desk, &table, &record, arg);
        done(table >= 0 && record >= 0 ? "opened" : "no handles");
        wait_and_leave(0);
    }
    if (scenario == "exit-menu") {
        int menu = app::define_exit_menu(desk, "Leave the probe", "Back to the probe");
        for (int round = 1;; ++round) {
            int result = screen::run_menu(menu);
            done(("returned " + std::to_string(result) + " round " + std::to_string(round)).c_str());
        }
    }
    if (scenario == "field-help") {
        app::install_field_help(desk);
        static char first[11] = "";
        static char second[11] = "";
        int window = screen::define_window(5, 10, 9, 40);
        screen::set_attribute(0x1E);
        screen::window_border(screen::SINGLE_FRAME, 0x1E);
        screen::activate_window(window);
        screen::write_at(1, 1, "First:");
        screen::write_at(2, 1, "Second:");
        screen::field_attribute(0x3E);
        screen::text_field(1, 10, first);
        screen::field_width(10, 10);
        screen::field_help("Help of the first field");
        screen::text_field(2, 10, second);
        screen::field_width(10, 10);
        int key = screen::read_fields();
        done(("read ended by " + std::to_string(key)).c_str());
        wait_and_leave(0);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    screen::start_terminal();
    app::close_data_on_termination();
    return run(argc, argv);
}
