// Help lines, item and field help, message boxes, the delete confirmation,
// beeps, the fatal-error exit and opening a data table. The routines that use
// the message window or the display take the program's Desktop (desktop.h).
#pragma once

#include <span>
#include <string>

#include "app/desktop.h"
#include "tables/engine.h"

namespace app {

// What follows the engine's text where the installation mends the table
// (it builds missing index files and keys again).
inline constexpr const char* RUN_INSTALL = ", run INSTALL";
// The label of a fatal line for a shutdown of the engine that failed.
inline constexpr const char* SHUTDOWN_LABEL = "Shutdown";

// The help codes both programs use, with their lines; each program's help
// table (Desktop::help) holds these two among its own.
inline constexpr int HELP_MENU = 0;
inline constexpr int HELP_EXIT = 4;
inline constexpr HelpLines MENU_HELP_LINES{HELP_MENU,
                                           {"Use the arrow keys to highlite the desired option, then press <ENTER>, or",
                                            "press the number next to the desired option.", nullptr}};
inline constexpr HelpLines EXIT_HELP_LINES{
    HELP_EXIT, {"Closing data files.....Please Wait", nullptr, "REMEMBER TO MAKE BACKUPS!!!!"}};

// Selects the message window, attribute PR_WIN_HLP, blanks rows 0 to 2 and
// writes the lines of the code centred; a code not in the table writes only
// "No auto help available at this point." on row 1. Leaves the message window
// selected.
void show_help(Desktop& desk, int code);

// The reaction routine of menu items: the item's help text centred on row 2 of
// the message window in PR_WIN_EXP. Returns 0, so that the menu reads a key.
int show_item_help(Desktop& desk, const char* text);

// A field's help text (nullptr: none) on row 2 of the message window; the
// selected window and its write position are kept.
void show_field_help(Desktop& desk, const char* text);
// Hands show_field_help to the kit for every entry read.
void install_field_help(Desktop& desk);

// A one-line message in a box (0x79) centred on rows 10 to 14; beeps, waits for
// a key and consumes it. The selected window is kept. A text of up to 73
// characters stands on the box's middle row; a longer one, or one of several
// lines (split at '\n'), gets the widest box (columns 1 to 79) and is broken
// at blanks over its three rows.
void message_box(const char* text);
// The same with a second line under the text, on inner row 2, when `why` is
// not empty (cut to the widest box): what is to blame for a change that was
// refused. refusal_box gives the engine's error_detail() there: the file
// and the system's reason.
void message_box(const char* text, const std::string& why);
void refusal_box(const char* text);
void last_record_message();   // "Last Record!!!"
void first_record_message();  // "First Record!!!"

// The " Delete Entry " box with the text and "Yes or No?": 1 for Y, 0 for N
// (either case) pressed while it is shown; every other key is ignored. The
// selected window is kept.
int confirm_delete(const char* text);

// The answer to a question put on the screen: keys are read until Y or N in
// either case, which gives 1 or 0; every other key, pasted text among them,
// is ignored without a sound. Every question box reads its answer here, and
// drops the keys typed ahead (screen::drop_typed_ahead) before it draws
// itself, so that only a key pressed while it is shown answers it.
int read_yes_no();

void beep();  // 500 Hz for 100 ms

// Sets length bytes to blanks; writes no terminator.
void blank_fill(char* buffer, int length);

// A 1000 Hz tone, the terminal given back, then on standard output the
// engine's error_detail() when it names a file, and after it
// "\n\n<name>: <engine text>\n\n"; the engine shut down; exit code 1.
[[noreturn]] void fatal_error(Desktop& desk, const char* name, tables::ErrorCode code);
// The same with the line that says what is to blame given by the caller.
[[noreturn]] void fatal_error(Desktop& desk, const char* name, tables::ErrorCode code, const std::string& detail);
// The same with a text of the program's own in place of the engine's, and
// what the program says of the cause before it.
[[noreturn]] void fatal_message(Desktop& desk, const char* name, const std::string& text,
                                const std::string& prelude = "");

// Shuts the table engine down (exit_engine): OK, also for an engine that
// never started (a start that failed, a test of the menus), else the
// failure: the data files could not be synced, or a failed change could
// not be undone; the redo log then waits for the next start.
tables::ErrorCode shut_down_engine();
// The same, a failure told on standard output as a fatal line labelled
// "Shutdown", after the file the engine names: for a program that has given
// the terminal back and ends with exit code 1.
void shut_down_engine_and_tell();

// Opens the named table on its primary index with a record buffer. A missing
// table prints "Unable to find file, run INSTALL", a line with what makes the
// tables on this system (install_hint, companions.h), and ends as
// fatal_error(name, 5); an index file that is missing or does not fit its
// table ends as fatal_error does, its text followed by ", run INSTALL" (which
// rebuilds the indexes); any other engine error ends in fatal_error(name,
// code). Returns only on success.
void open_data_file(Desktop& desk, tables::TableHandle* table, tables::RecordHandle* record, const char* name);

}  // namespace app
