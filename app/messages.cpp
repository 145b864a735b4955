#include "app/messages.h"

#include "app/companions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace app {

namespace {

const HelpLines no_help = {-1, {nullptr, "No auto help available at this point.", nullptr}};

const HelpLines& help_for(const Desktop& desk, int code) {
    for (const HelpLines& lines : desk.help)
        if (lines.code == code) return lines;
    return no_help;
}

// Half the width of a box beyond its narrowest: the widest box, columns 1 to
// 79, has 77 columns inside.
constexpr int WIDEST_HALF = 36;
constexpr int BOX_ROWS = 3;  // inside a message box, rows 11 to 13

// A text of several lines (split at '\n') takes the widest box.
int half_width(const char* text) {
    if (std::strchr(text, '\n')) return WIDEST_HALF;
    return std::min(static_cast<int>(std::strlen(text)) / 2, WIDEST_HALF);
}

// The box of message_box and confirm_delete: rows top to 14, as wide as the
// text needs and the screen allows, framed in the one attribute, keeping its
// contents and what lies beneath; not yet shown.
int open_box(int top, const char* text, int attribute) {
    const int h = half_width(text);
    int box = screen::define_window(top, 37 - h, 14, 43 + h);
    screen::set_attribute(attribute);
    screen::window_border(screen::SINGLE_FRAME, attribute);
    screen::keep_contents();
    screen::save_beneath();
    return box;
}

void close_box(int box, int previous) {
    screen::deactivate_window(box);
    screen::close_window(box);
    screen::select_window(previous);
}

// Appends one line of a message, broken to the width, while fewer than
// `rows` lines are there.
void append_box_lines(std::string_view rest, int width, int rows, std::vector<std::string>& lines) {
    while (!rest.empty() && static_cast<int>(lines.size()) < rows) {
        if (static_cast<int>(rest.size()) <= width) {
            lines.emplace_back(rest);
            break;
        }
        size_t cut = rest.rfind(' ', static_cast<size_t>(width));
        if (cut == std::string_view::npos || cut == 0) cut = static_cast<size_t>(width);
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
}

// The lines of a message in a box `width` columns wide inside: each line of
// the text (split at '\n') whole when it fits, else broken at blanks (a
// longer word at the width); at most `rows` lines.
std::vector<std::string> box_lines(const char* text, int width, int rows) {
    std::vector<std::string> lines;
    std::string_view all(text);
    for (std::size_t from = 0; from <= all.size() && static_cast<int>(lines.size()) < rows;) {
        const std::size_t end = std::min(all.find('\n', from), all.size());
        append_box_lines(all.substr(from, end - from), width, rows, lines);
        from = end + 1;
    }
    return lines;
}

// A prelude (what the program says of the cause: a file the engine names, or
// what the user must mend) comes first, so that the output always ends with
// the fatal line "\n\n<name>: <text>\n\n" whole.
void print_fatal(const std::string& prelude, const char* name, const std::string& text) {
    std::fputs(prelude.c_str(), stdout);
    std::printf("\n\n%s: %s\n\n", name, text.c_str());
    std::fflush(stdout);
}

// The fatal exit: the tone while the terminal still sounds it, the terminal
// given back, then the messages, so that they stay readable in the shell.
[[noreturn]] void fatal_exit(const std::string& prelude, const char* name, const std::string& text) {
    screen::sound(1000, 150);
    screen::close_display();
    print_fatal(prelude, name, text);
    shut_down_engine_and_tell();
    std::exit(1);
}

}  // namespace

void show_help(Desktop& desk, int code) {
    screen::select_window(desk.message_window);
    screen::set_attribute(desk.colours.PR_WIN_HLP);
    screen::clear_from_row(0);
    const HelpLines& lines = help_for(desk, code);
    for (int row = 0; row < 3; ++row)
        if (lines.rows[row]) screen::write_centred(row, lines.rows[row]);
}

int show_item_help(Desktop& desk, const char* text) {
    screen::select_window(desk.message_window);
    screen::set_attribute(desk.colours.PR_WIN_EXP);
    screen::clear_from_row(2);
    screen::write_centred(2, text);
    return 0;
}

void show_field_help(Desktop& desk, const char* text) {
    // Writes leave the cursor where it is, so selecting the field's window
    // again also gives it back its write position.
    int previous = screen::select_window(desk.message_window);
    screen::clear_from_row(2);
    screen::set_attribute(desk.colours.PR_WIN_EXP);
    if (text) screen::write_centred(2, text);
    screen::select_window(previous);
}

void install_field_help(Desktop& desk) {
    screen::set_field_help_routine([&desk](const char* text) { show_field_help(desk, text); });
}

namespace {

// The message box as wide as `widest` needs, the lines centred from inner
// row `first_row` on; beeps, waits for a key and consumes it.
void show_box(const char* widest, const std::vector<std::string>& lines, int first_row) {
    int previous = screen::select_window(-1);
    int box = open_box(10, widest, MESSAGE_BOX_ATTRIBUTE);
    screen::activate_window(box);
    for (size_t i = 0; i < lines.size(); ++i) screen::write_centred(first_row + static_cast<int>(i), lines[i].c_str());
    beep();
    screen::read_pressed_key();
    close_box(box, previous);
}

}  // namespace

void message_box(const char* text) {
    // A text of up to 73 characters, as most messages of the programs are,
    // stands alone on inner row 1. A longer one (the engine's start notice
    // names the tables it left alone), or one of several lines (a printer's
    // failure with its remedy), keeps the box on the screen and is broken
    // over the three inner rows.
    const std::vector<std::string> lines = box_lines(text, 2 * half_width(text) + 5, BOX_ROWS);
    show_box(text, lines, (BOX_ROWS - static_cast<int>(lines.size())) / 2);
}

void message_box(const char* text, const std::string& why) {
    if (why.empty()) return message_box(text);
    const char* widest = why.size() > std::strlen(text) ? why.c_str() : text;
    show_box(widest, {text, why.substr(0, static_cast<size_t>(2 * half_width(widest) + 5))}, 1);
}

void refusal_box(const char* text) { message_box(text, tables::error_detail()); }

void last_record_message() { message_box("Last Record!!!"); }
void first_record_message() { message_box("First Record!!!"); }

int confirm_delete(const char* text) {
    screen::drop_typed_ahead();
    int previous = screen::select_window(-1);
    int box = open_box(9, text, EXIT_MENU_ATTRIBUTE);
    frame_title(" Delete Entry ", EXIT_MENU_ATTRIBUTE);
    screen::activate_window(box);
    screen::write_centred(1, text);
    screen::write_centred(2, "Yes or No?");
    const int answer = read_yes_no();
    close_box(box, previous);
    return answer;
}

int read_yes_no() {
    for (;;) {
        int key = screen::read_key();
        if (key >= 0 && key < 256) key = std::toupper(key);
        if (key == 'Y') return 1;
        if (key == 'N') return 0;
    }
}

void beep() { screen::sound(500, 100); }

void blank_fill(char* buffer, int length) { std::memset(buffer, ' ', length); }

tables::ErrorCode shut_down_engine() {
    const tables::ErrorCode e = tables::exit_engine();
    return e == tables::ERR_ENGINE_NOT_STARTED ? tables::OK : e;
}

void shut_down_engine_and_tell() {
    if (const tables::ErrorCode e = shut_down_engine())
        print_fatal(tables::error_detail(), SHUTDOWN_LABEL, tables::error_text(e));
}

void fatal_error(Desktop&, const char* name, tables::ErrorCode code) {
    fatal_exit(tables::error_detail(), name, tables::error_text(code));
}

void fatal_error(Desktop&, const char* name, tables::ErrorCode code, const std::string& detail) {
    fatal_exit(detail, name, tables::error_text(code));
}

void fatal_message(Desktop&, const char* name, const std::string& text, const std::string& prelude) {
    fatal_exit(prelude, name, text);
}

void open_data_file(Desktop& desk, tables::TableHandle* table, tables::RecordHandle* record, const char* name) {
    bool exists = false;
    tables::ErrorCode code = tables::table_exists(name, &exists);
    if (code != tables::OK) fatal_error(desk, name, code);
    if (!exists)
        fatal_exit("Unable to find file, run INSTALL\n" + install_hint(), name,
                   tables::error_text(tables::ERR_FILE_NOT_FOUND));
    code = tables::open_table(name, table, 0, 0);
    // The installation builds a table's indexes again from its rows.
    if (code == tables::ERR_INDEX_CORRUPT || code == tables::ERR_INDEX_MISSING)
        fatal_exit(tables::error_detail(), name, tables::error_text(code) + RUN_INSTALL);
    if (code != tables::OK) fatal_error(desk, name, code);
    code = tables::open_record_buffer(*table, record);
    if (code != tables::OK) fatal_error(desk, name, code);
}

}  // namespace app
