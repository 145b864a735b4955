#include "app/desktop.h"

#include <cstring>
#include <string>

#include "app/messages.h"
#include "tables/engine.h"

namespace app {

namespace {

// How long a pause of the user's is before the engine checkpoints.
constexpr int IDLE_CHECKPOINT_MS = 1500;

}  // namespace

Colours::Colours() : Colours(tables::installation::builtin_settings()) {}

Colours::Colours(const tables::installation::Settings& settings) {
    namespace ct = tables::catalogue_tables;
    int16_t* const in_field_order[ct::COLOUR_COUNT] = {&MNU_FG,   &SMN_FG,     &MNU_FG_H,   &EDT_FG,
                                                       &DTA_FG_H, &PR_WIN_CLR, &PR_WIN_HLP, &PR_WIN_EXP};
    for (int i = 0; i < ct::COLOUR_COUNT; ++i) *in_field_order[i] = settings.colours[i];
}

void shade_background(Desktop& desk) {
    screen::set_cursor(-1, -1);
    desk.background = screen::define_window(0, 0, screen::ROWS - 1, screen::COLS - 1);
    screen::set_attribute(BACKGROUND_ATTRIBUTE);
    screen::activate_window(desk.background);
    screen::repeat_char(0, 0, 0xB0, screen::ROWS * screen::COLS);
}

void show_about_box() {
    int previous = screen::select_window(-1);
    int box = screen::define_window(3, 17, 19, 63);
    screen::set_attribute(MESSAGE_BOX_ATTRIBUTE);
    screen::window_border(screen::SINGLE_FRAME, MESSAGE_BOX_ATTRIBUTE);
    screen::save_beneath();
    screen::activate_window(box);
    screen::write_centred(1, SYSTEM_NAME);
    screen::write_centred(2, "Version 2.0");
    screen::write_centred(4, "A catalogue of a private book collection:");
    screen::write_centred(5, "books, their editions and their authors,");
    screen::write_centred(6, "with reports by title, category, author");
    screen::write_centred(7, "and library investment.");
    screen::write_centred(10, "The data files are Paradox tables.");
    screen::write_centred(11, "Copyright (c) the Tomekeeper authors");
    screen::set_attribute(TITLE_LINE_ATTRIBUTE);
    screen::write_centred(13, "Press Any Key To Continue");
    screen::read_pressed_key();
    screen::deactivate_window(box);
    screen::close_window(box);
    screen::select_window(previous);
}

void draw_title_line(Desktop& desk, const char* title, const char* licensee) {
    screen::select_window(desk.background);
    screen::set_attribute(TITLE_LINE_ATTRIBUTE);
    screen::repeat_char(0, 0, ' ', screen::COLS);
    screen::write_at(0, 0, title);
    int length = static_cast<int>(std::strlen(licensee));
    if (length > 0) screen::write_at(0, 78 - length, licensee);
    screen::keep_contents();
}

void frame_title(const char* text, int attribute, bool double_frame) {
    std::string joined;
    joined += static_cast<char>(double_frame ? 0xB5 : 0xB4);
    joined += text;
    joined += static_cast<char>(double_frame ? 0xC6 : 0xC3);
    screen::window_title(0, -1, joined.c_str(), attribute);
}

void open_message_window(Desktop& desk) {
    desk.message_window = screen::define_window(20, 1, 24, 78);
    screen::window_border(screen::SINGLE_FRAME, desk.colours.PR_WIN_CLR);
    frame_title(" Message(s) ", desk.colours.PR_WIN_CLR);
    screen::keep_contents();
    screen::activate_window(desk.message_window);
}

int define_menu(Desktop& desk, const MenuFrame& frame, std::span<const MenuItem> items) {
    int window = screen::define_window(frame.top, frame.left, frame.bottom, frame.right);
    screen::set_attribute(frame.attribute);
    screen::window_border(screen::SINGLE_FRAME, frame.attribute);
    frame_title(frame.title, frame.attribute);
    if (frame.keep_contents) screen::keep_contents();
    screen::menu_colours(frame.attribute, frame.highlight);
    for (const MenuItem& item : items) {
        screen::menu_item(item.row, item.col, item.text);
        if (item.action) screen::item_action(item.action);
        const char* help = item.help;
        screen::item_reaction([&desk, help](int) { return show_item_help(desk, help); });
    }
    return window;
}

namespace {

[[noreturn]] void exit_to_dos(Desktop& desk) {
    show_help(desk, HELP_EXIT);
    int blank = screen::define_window(0, 0, screen::ROWS - 1, screen::COLS - 1);
    screen::activate_window(blank);
    // A shutdown that fails ends as a fatal error does: the user is told what
    // the engine could not do, and the exit code says that it failed.
    if (const tables::ErrorCode e = shut_down_engine()) fatal_error(desk, SHUTDOWN_LABEL, e);
    screen::leave_program(0);
}

}  // namespace

int define_exit_menu(Desktop& desk, const char* exit_help, const char* return_help) {
    const MenuItem items[] = {
        {0, 1, "1. Exit to DOS   ", exit_help, [&desk](int) -> int { exit_to_dos(desk); }},
        {1, 1, "2. Return to Menu", return_help, [](int) { return -1; }},
    };
    return define_menu(desk, {11, 30, 14, 50, EXIT_MENU_ATTRIBUTE, EXIT_MENU_HIGHLIGHT, " Exit TKR ", false}, items);
}

void start_engine(Desktop& desk, const EngineLimits& limits) {
    tables::ErrorCode e = tables::set_engine_defaults(limits.swap_buffer_kb, limits.max_tables,
                                                      limits.max_record_buffers, limits.max_locks, limits.max_files);
    if (e == tables::OK) e = tables::init_engine();
    if (e != tables::OK) fatal_error(desk, "Startup", e);
    // While the user pauses, the engine syncs what it has written: the next
    // save and the end then find little to do. A failure is for the next
    // change to meet; nothing is lost meanwhile.
    screen::set_idle_routine([] { tables::unexamined(tables::checkpoint()); }, IDLE_CHECKPOINT_MS);
    // A log left by a crash that the start did not replay onto restored files.
    const std::string notice = tables::start_notice();
    if (!notice.empty()) message_box(notice.c_str());
}

int run_sub_menu(Desktop& desk, int menu) {
    show_help(desk, HELP_MENU);
    screen::run_menu(menu);
    show_help(desk, HELP_MENU);
    return 0;
}

void close_data_on_termination() { screen::set_termination_routine(shut_down_engine_and_tell); }

}  // namespace app
