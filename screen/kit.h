// The screen kit: a virtual 25 x 80 text screen of code-page-437 cells with PC
// attributes, framed windows that keep their contents or what lies beneath,
// bar menus with hot keys, and entry fields with pictures and routines.
// Calls act on the selected window; positions inside a framed window count
// from the first cell inside the frame. The kit knows nothing of the programs:
// a field's help text goes to the routine set with set_field_help_routine.
#pragma once

#include <cstdint>
#include <functional>

namespace screen {

constexpr int ROWS = 25;
constexpr int COLS = 80;

// Key codes: the character code of an ordinary key, scan code x 256 otherwise.
enum : int {
    K_CTRL_C = 3,
    K_BACKSPACE = 8,
    K_TAB = 9,
    K_CTRL_K = 11,
    K_CTRL_L = 12,
    K_ENTER = 13,
    K_CTRL_Q = 17,
    K_CTRL_U = 21,
    K_CTRL_W = 23,
    K_ESC = 27,
    K_SHIFT_TAB = 0x0F00,
    K_F1 = 0x3B00,
    K_F2 = 0x3C00,
    K_F3 = 0x3D00,
    K_F4 = 0x3E00,
    K_F5 = 0x3F00,
    K_F6 = 0x4000,
    K_F7 = 0x4100,
    K_F8 = 0x4200,
    K_F9 = 0x4300,
    K_F10 = 0x4400,
    K_HOME = 0x4700,
    K_UP = 0x4800,
    K_PGUP = 0x4900,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_END = 0x4F00,
    K_DOWN = 0x5000,
    K_PGDN = 0x5100,
    K_INSERT = 0x5200,
    K_DELETE = 0x5300,
    K_CTRL_LEFT = 0x7300,
    K_CTRL_RIGHT = 0x7400,
};

// A character that came in a paste (the terminal's bracketed paste) rather
// than typed: the code page 437 character with this flag. A pasted text is
// taken into the current entry field up to its length and never acts as a
// key: not as Enter (a field it fills stays current), a hot key, Y or N, or a
// function key; the other readers ignore it.
inline constexpr int K_PASTED = 0x10000;
inline constexpr bool is_pasted(int key) { return (key & K_PASTED) != 0; }
inline constexpr int pasted_character(int key) { return key & 0xFF; }

// The eight frame characters: top, bottom, left, right, top-left, top-right,
// bottom-left, bottom-right (code page 437).
extern const unsigned char SINGLE_FRAME[8];  // C4 C4 B3 B3 DA BF C0 D9
extern const unsigned char DOUBLE_FRAME[8];  // CD CD BA BA C9 BB C8 BC

// --- windows ---------------------------------------------------------------
// The screen shows the shown windows stacked in the order they were last
// raised, over a blank desk (blanks in 0x07). Every window keeps the image of
// its own cells, so whatever window is deactivated, on top or not, what lies
// beneath it comes back exactly; writes to a covered window show where it is
// not covered. keep_contents and save_beneath are accepted for the callers'
// intent and change nothing beyond that.
int define_window(int top, int left, int bottom, int right);  // selects it, attribute 0x07
int select_window(int handle);                                // -1 only asks; returns previous
void set_attribute(int attribute);
void window_border(const unsigned char chars[8], int attribute);
// Positions count from the window's outer corner: row 0 is the top frame
// line, col -1 centres the text over the window's outer width. The text is
// written as given: a caller that wants the title between box-joining
// characters passes them in it, e.g. "\xB4 Main Menu \xC3". A window keeps its
// titles and draws them again each time it is activated anew.
void window_title(int row, int col, const char* text, int attribute);
void keep_contents();
void save_beneath();
// On top and selected. A window not shown is cleared in its attribute, framed
// and titled (what was written to it while not shown is lost); a shown one is
// raised and redrawn from its image; the window on top stays as it is.
void activate_window(int handle);
void deactivate_window(int handle);
void close_window(int handle);  // also discards its menu items and fields

// --- output into the selected window ------------------------------------------
// Texts are code page 437 bytes. Writes are clipped at the window's inner edge.
void write_at(int row, int col, const char* text);
void write_centred(int row, const char* text);  // a text wider than the window starts at 0
void clear_from_row(int row);
void repeat_char(int row, int col, unsigned char character, int count);
void set_cursor(int row, int col);  // -1, -1 hides it

// --- keys ----------------------------------------------------------------------
// Shows the virtual screen on the display, then waits for a key. Without a
// display (or after close_display) the program ends with exit code 1.
int read_key();
// Every change is shown at once (a progress line must be seen while the
// work it announces runs), but after this call changes are held until the
// next key is read (or a sound made, or the program left), and shown then
// together: for a screen that a program draws anew in many calls before it
// waits for a key, so that the terminal gets one update, not one a call.
void hold_changes();
// read_key for a wait on "any key": pasted text is passed over, so that a
// paste neither closes a box nor reaches what comes after it.
int read_pressed_key();
// While the program works without reading keys (a report waiting for its
// printer): the keys typed so far, read without waiting and dropped, as keys
// have no effect then; true when one of them was Esc or Ctrl-C, the keys that
// leave a menu.
bool cancel_typed();
// An ending signal (SIGHUP, SIGTERM, SIGINT, SIGQUIT) has come and the
// program has not yet ended for it. read_key ends it by itself; work that
// runs long without reading keys asks at its safe points, and ends through
// end_as_requested.
bool end_requested();
// The end read_key takes on an ending signal: the terminal given back, the
// termination routine, exit code 1.
[[noreturn]] void end_as_requested();
// For a question about to be put on the screen: drops every key that has
// come and not been read (typed ahead while the program worked), so that
// only a key pressed once the question is shown answers it.
void drop_typed_ahead();
// Cursor to row 23, column 0, the display closed, exit(code).
[[noreturn]] void leave_program(int code);
// The display's tone; a terminal rings its bell.
void sound(int frequency_hz, int duration_ms);

// --- menus (items belong to the selected window) -------------------------------
// Items are numbered from 1 in definition order; the routines get the number.
// A reaction returns 0 to have a key read, a key to act on it at once, or a
// negative value that leaves the menu with it. An item's hot key is its first
// character, letters in either case. run_menu gives the selection back to the
// window that was selected before it.
using ItemRoutine = std::function<int(int item)>;
void menu_colours(int item_attribute, int highlight_attribute);
void menu_item(int row, int col, const char* text);
void item_action(ItemRoutine routine);    // for the last item defined
void item_reaction(ItemRoutine routine);  // for the last item defined
int run_menu(int window);

// --- entry fields (belong to the selected window, read in definition order) -----
// Fields are numbered from 1 in definition order; the routines get the number.
// The length of a text field is that of its text when defined, unless
// field_width or field_picture sets it; a long field is 11 long and a number
// field 16, unless set. A picture sets length and shown width to its own
// length; in it `9` takes a digit and every other character is fixed: shown,
// skipped by the cursor, and kept in a text field's text. Typing the fixed
// character where a digit is due blanks the rest of the digits before it and
// goes past it ("12.50" typed into "999999.99" gives "12    .50"). A text
// field stores its whole edit text, trailing blanks included; a long or
// number field stores the number its digits give, 0 when blank, and shows 0
// as blanks.
// Editing, in whichever field is current:
// - Insert switches between overwrite (typing replaces the character at the
//   cursor) and insert (the rest of the run of digits or characters moves
//   right). The mode holds for every later read until Insert is pressed
//   again; a new display (use_display) starts in overwrite, and the display
//   is told each change (Display::show_typing_mode). In insert mode a text
//   field without a picture drops the character pushed past its length; a
//   field with a picture or a number refuses with a beep when the last
//   position of the run is not blank, since a dropped digit would change the
//   number.
// - Left and Right move one position; Ctrl-Left and Ctrl-Right to the start
//   of the word before and after (a word is a run of characters other than
//   blanks and the picture's fixed characters), or with no such word to the
//   first position and past the last character typed; Home to the first
//   position, End past the last character typed.
// - Backspace deletes before the cursor, Delete at it, the rest of the run
//   moving left; Ctrl-K blanks from the cursor to the end of the field and
//   Ctrl-U blanks the whole field, the cursor then on its first position.
// - In a field with a picture, a digit typed (or pasted) as the first key
//   after the field became current (Insert aside), on its first position,
//   first blanks the field: a loaded price or number is replaced by what is
//   typed, never mixed with it.
// - A key the position does not take is refused with a beep. Typing into the
//   last position acts as Enter (only there: in insert mode a full field
//   takes a character in the middle and stays current). Up and Shift-Tab in
//   the first field do nothing. Other control characters change nothing.
// A call routine gets the edit text blank-padded to the field's length in a
// buffer of at least 256 bytes; the kit takes back what it finds there up to
// its terminator or the length.
using ValidRoutine = std::function<int(int field)>;
using CallRoutine = std::function<int(int field, char* edit_text, int data)>;
void field_attribute(int attribute);
void text_field(int row, int col, char* text);  // buffer of length + 1
void long_field(int row, int col, int32_t* value);
void number_field(int row, int col, double* value);
void field_picture(const char* picture);
void field_width(int length, int shown_width);
void field_help(const char* text);
void field_valid(ValidRoutine routine);
void field_call(CallRoutine routine, int data);
// Returns at once with Enter when the window has no fields. The cursor is
// given back as it was before the read.
int read_fields();

// Called each time an entry field becomes current, with its help text or
// nullptr when it has none, before the kit places the cursor in the field.
void set_field_help_routine(std::function<void(const char* text)> routine);

// Called once, from the normal flow of the program (never from a signal
// handler), after an ending signal has arrived, once the kit has given the
// terminal back; the routine closes what the program holds open. The kit
// then exits with 1.
void set_termination_routine(std::function<void()> routine);

// The program's name, which the kit puts before what it prints itself on
// standard error ("<name>: no display to read keys from"). A program's main
// sets it first; the kit keeps its own copy. Until then it is empty and the
// message stands alone.
void set_program_name(const char* name);
const char* program_name();

// Called once, from the normal flow of the program, when read_key has waited
// `after_ms` for a key without one coming (and again after the next key):
// work that can wait for the user to pause. Only a display that can wait
// for a time (the terminal) calls it.
void set_idle_routine(std::function<void()> routine, int after_ms);

// --- the display behind the virtual screen ---------------------------------------
struct Cell {
    unsigned char ch = ' ';
    unsigned char attribute = 0x07;
};

// What shows the virtual screen and gives keys: the terminal, or a test double.
class Display {
public:
    virtual ~Display() = default;
    // The screen as it stands whenever a key is to be read or a tone sounded.
    virtual void show(const Cell cells[ROWS][COLS], int cursor_row, int cursor_col) = 0;
    // The screen after each drawing call, so that a program busy without
    // reading keys (the installation's progress lines, a report's progress
    // bar) is seen as it works. The terminal shows it at once; a test display
    // may ignore it.
    virtual void changed(const Cell[ROWS][COLS], int /*cursor_row*/, int /*cursor_col*/) {}
    // Blocks; a negative value means the program has been asked to end
    // (SIGHUP, SIGTERM, SIGINT, SIGQUIT): read_key then closes the display,
    // runs the termination routine and exits with 1.
    virtual int next_key() = 0;
    // A key already typed, 0 when there is none; never waits. Negative as
    // next_key. A display without typed-ahead keys has none.
    virtual int typed_key() { return 0; }
    // An ending signal has come (the terminal's keys are then not read).
    virtual bool ending_requested() const { return false; }
    // The same, but 0 when no key came within `ms` milliseconds; a display
    // that cannot wait for a time waits for the key.
    virtual int next_key_within(int /*ms*/) { return next_key(); }
    // Drops the keys that have come and not been read; a display whose keys
    // are given in advance (a test's) keeps them.
    virtual void drop_unread_keys() {}
    virtual void tone(int frequency_hz, int duration_ms) = 0;
    // The entry fields' typing mode, for the cursor's shape: overwrite (false,
    // as a display starts) or insert. Called when it changes.
    virtual void show_typing_mode(bool /*inserting*/) {}
    virtual void close() = 0;  // gives the terminal back
};

// The kit does not own it; the entry fields go back to overwrite.
void use_display(Display* display);
// Gives the terminal back before a program prints its last words and exits;
// a second call does nothing. The virtual screen is no longer shown.
void close_display();
Cell cell_at(int row, int col);  // of the virtual screen
int cursor_row();
int cursor_col();

}  // namespace screen
