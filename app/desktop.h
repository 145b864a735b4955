// What both programs stand on: the shaded background, the About box, the title
// line, the message window, the menus and the exit menu. Each program fills in
// one Desktop at start-up (its colours and its help table) and hands
// it to these routines and to those of messages.h; the routines keep the
// window handles they make in it.
#pragma once

#include <cstdint>
#include <span>

#include "screen/kit.h"
#include "tables/installation.h"

namespace app {

// The system's name, as both programs show and print it.
inline constexpr const char* SYSTEM_NAME = "Tomekeeper";

// The eight colour settings of the settings row, PC text attributes. The one
// place where the row's colours become the desktop's: both programs make
// theirs from the Settings they read; the default is the built-in row's,
// what the installation writes into a new settings row.
struct Colours {
    int16_t MNU_FG;      // main menu
    int16_t SMN_FG;      // sub-menus and the pick list
    int16_t MNU_FG_H;    // highlighted menu item
    int16_t EDT_FG;      // entry screens and the report window
    int16_t DTA_FG_H;    // entry fields
    int16_t PR_WIN_CLR;  // frame and title of the message window
    int16_t PR_WIN_HLP;  // help lines, rows 0 and 1 of the message window
    int16_t PR_WIN_EXP;  // item and field help, row 2 of the message window

    Colours();
    explicit Colours(const tables::installation::Settings& settings);
};

// Fixed attributes.
constexpr int BACKGROUND_ATTRIBUTE = 0x50;
constexpr int TITLE_LINE_ATTRIBUTE = 0x70;
constexpr int MESSAGE_BOX_ATTRIBUTE = 0x79;  // message boxes and the About box
constexpr int EXIT_MENU_ATTRIBUTE = 0x3F;    // exit menu and the delete confirmation
constexpr int EXIT_MENU_HIGHLIGHT = 0x3E;

// The lines show_help writes for one help code, rows 0 to 2 of the message
// window; nullptr leaves a row blank.
struct HelpLines {
    int code;
    const char* rows[3];
};

struct Desktop {
    Colours colours;
    std::span<const HelpLines> help;  // the program's help table (messages.h)
    int background = -1;              // set by shade_background
    int message_window = -1;          // set by open_message_window
};

// Hides the cursor, makes the background window (the whole screen, 0x50),
// activates it and fills it with the light shade 0xB0.
void shade_background(Desktop& desk);

// The About box; waits for any key, then removes itself.
void show_about_box();

// Row 0 of the background window in 0x70: the title at column 0, the licensee
// ending in column 77 (nothing for an empty one); the background then keeps
// its contents. Leaves the background window selected.
void draw_title_line(Desktop& desk, const char* title, const char* licensee);

// Rows 20 to 24, columns 1 to 78, framed and titled " Message(s) " in
// PR_WIN_CLR, keeping its contents; activated and selected. Its own attribute
// stays 0x07 until the first help line.
void open_message_window(Desktop& desk);

// Writes a title centred on the top frame line of the selected window, between
// the box-joining characters of its frame (0xB4 0xC3 single, 0xB5 0xC6 double).
void frame_title(const char* text, int attribute, bool double_frame = false);

// A menu of the programs: single-line frame, window, frame, title and items in
// one attribute, the title centred on the top frame line.
struct MenuFrame {
    int top, left, bottom, right;
    int attribute;
    int highlight;
    const char* title;
    bool keep_contents;
};
struct MenuItem {
    int row, col;                // inside the frame
    const char* text;            // its first character is the hot key
    const char* help;            // shown on row 2 of the message window while highlighted
    screen::ItemRoutine action;  // empty: the item does nothing (the menu stays)
};
// Defines the menu window with its items (each with show_item_help of its help
// text as reaction) and returns its handle; run it with screen::run_menu. The
// help texts and desk must outlive the menu (string literals, program state).
int define_menu(Desktop& desk, const MenuFrame& frame, std::span<const MenuItem> items);

// The exit menu (" Exit TKR ", rows 11-14, columns 30-50, 0x3F): "1. Exit to DOS"
// shows help 4, clears the screen, shuts the engine down and leaves with exit
// code 0; "2. Return to Menu" returns -1. The two help texts are the program's.
int define_exit_menu(Desktop& desk, const char* exit_help, const char* return_help);

// The table engine's limits a program starts it with.
struct EngineLimits {
    int swap_buffer_kb, max_tables, max_record_buffers, max_locks, max_files;
};
// set_engine_defaults with the limits, then init_engine on the current
// directory; a failure ends in fatal_error with the name "Startup". The
// engine's start notice, if any, is shown in a message box.
void start_engine(Desktop& desk, const EngineLimits& limits);

// A menu run from a main menu item: the menu help lines before and after it.
// Returns 0, so that the main menu stays.
int run_sub_menu(Desktop& desk, int menu);

// After SIGHUP or SIGTERM, once the kit has given the terminal back, shut the
// table engine down (shut_down_engine_and_tell, messages.h) so that the data
// files are left closed; the kit then exits with 1.
void close_data_on_termination();

}  // namespace app
