// End-to-end harness: runs a real program in a pseudo-terminal (80 x 25,
// TERM=xterm-256color, UTF-8), sends keys as the terminal's escape sequences
// and reads the screen back through libvterm, waiting on screen content
// rather than sleeping.
//
//   harness::Terminal t(TK_BIN "/TKR");
//   ASSERT_TRUE(t.wait_for("Main Menu"));
//   t.press(harness::Key::Esc);
//   t.type("1");
//   ASSERT_TRUE(t.wait_exit());
//   EXPECT_EQ(t.exit_code(), 0);
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;

namespace harness {

using namespace std::chrono_literals;
using Timeout = std::chrono::milliseconds;
inline constexpr Timeout DEFAULT_TIMEOUT = 10s;

enum class Key {
    Enter,
    Esc,
    Tab,
    ShiftTab,
    Backspace,
    Insert,
    Delete,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    CtrlLeft,
    CtrlRight,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
};

// The bytes the terminal sends for the key, for sending keys together with
// other input in one write.
const char* key_sequence(Key key);

// One cell as the terminal shows it. Colours are PC colour numbers 0 to 15
// (black, blue, green, cyan, red, magenta, brown, grey, then the bright ones),
// mapped back from the terminal's colour; the terminal's default colours read
// as 7 on 0. -1: a colour outside the 16 of the palette.
struct Cell {
    char32_t ch = U' ';
    int cp437 = ' ';  // the code page 437 byte of ch, -1 when it has none
    int fg = 7;
    int bg = 0;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    // The PC attribute these colours make (background high nibble).
    int attribute() const { return (bg << 4) | fg; }
};

struct Options {
    std::vector<std::string> args;
    // Empty: a fresh temporary directory, removed afterwards. Otherwise the
    // program runs there and the directory is left alone.
    std::string directory;
    int rows = 25;
    int cols = 80;
    std::vector<std::pair<std::string, std::string>> env;  // added or replaced
};

class Terminal {
public:
    explicit Terminal(const std::string& program, Options options = {});
    ~Terminal();  // kills the program if it still runs
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& directory() const { return directory_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // --- input -----------------------------------------------------------------
    void send(std::string_view bytes);  // raw bytes
    void type(std::string_view text);   // UTF-8 text as typed
    void press(Key key);
    void press(Key key, int times);
    void ctrl(char letter);  // Ctrl-A .. Ctrl-Z

    // --- waiting (the screen is updated from the program's output meanwhile) ------
    // A wait that succeeds also lets the program finish the screen update it is
    // in (until it waits for input again, at most 2 s), so that the cells read
    // afterwards are complete. Keys sent right after Esc that begin with "[" or
    // "O" would be read as one escape sequence with it: wait for Esc's effect.
    // The text (UTF-8) anywhere on the screen; with row: anywhere on that row;
    // with row and col: starting at that cell.
    ::testing::AssertionResult wait_for(std::string_view text, int row = -1, int col = -1,
                                        Timeout timeout = DEFAULT_TIMEOUT);
    // The text no longer anywhere on the screen.
    ::testing::AssertionResult wait_gone(std::string_view text, Timeout timeout = DEFAULT_TIMEOUT);
    ::testing::AssertionResult wait_until(const std::function<bool()>& condition, const std::string& what,
                                          Timeout timeout = DEFAULT_TIMEOUT);
    // The program has exited (its output read to the end).
    ::testing::AssertionResult wait_exit(Timeout timeout = DEFAULT_TIMEOUT);

    // --- the screen as it is now (reads what has arrived, without waiting) --------
    Cell cell(int row, int col);
    // Each place shows the PC attribute given; a failure names every place that
    // differs and shows the screen.
    struct Shown {
        const char* what;
        int row, col, attribute;
    };
    ::testing::AssertionResult attributes_are(std::initializer_list<Shown> places);
    std::string row_text(int row);                      // UTF-8, trailing blanks kept
    std::string text_at(int row, int col, int length);  // UTF-8
    std::string screen_text();                          // all rows, right-trimmed, numbered
    bool contains(std::string_view text);
    int cursor_row();
    int cursor_col();
    bool cursor_visible();
    // The cursor's shape as the program last set it (a block until it does).
    enum class CursorShape { block, underline, bar };
    CursorShape cursor_shape();
    // The terminal's line discipline is as a shell expects it again: lines
    // read whole and echoed (a program that leaves it raw leaves neither).
    bool line_mode_restored() const;
    int bells();  // BEL characters received so far

    // --- what a row showed over time ------------------------------------------------
    // From now on, every distinct text the row shows (right-trimmed, after each
    // byte of output the program writes) is kept, so that a message that is
    // on screen only while the program works (a progress line) can be seen.
    // Texts seen while a redraw was half written are kept too: look for the
    // wanted texts as a subsequence.
    void watch_row(int row);
    const std::vector<std::string>& row_history() const { return row_history_; }

    // --- the end -----------------------------------------------------------------
    bool running();
    int pid() const { return pid_; }              // of the program, for what /proc tells of it
    int exit_code() const { return exit_code_; }  // -1 until exited; 128 + n for signal n
    // What the program printed after it gave the terminal back (after its last
    // switch back from the alternate screen; all output when it made none),
    // without escape sequences and carriage returns.
    std::string printed_after_restore() const;
    const std::string& raw_output() const { return output_; }

    void resize(int rows, int cols);
    void signal(int signo);

private:
    void pump(Timeout timeout);  // reads what arrives within timeout (0: what is there)
    void feed(const char* bytes, size_t length);
    void reap(bool block);
    bool waiting_for_input();  // blocked on its terminal or a child, or gone
    void settle(Timeout limit);
    ::testing::AssertionResult failure(const std::string& what);
    std::string cells_text(int row, int col, int length);  // without reading output

    std::string directory_;
    bool own_directory_ = false;
    int rows_, cols_;
    int master_ = -1;
    int pid_ = -1;
    int pidfd_ = -1;
    bool hung_up_ = false;
    int exit_code_ = -1;
    int bells_ = 0;
    bool cursor_visible_ = true;
    int cursor_shape_ = 1;  // the emulator's number: 1 block, 2 underline, 3 bar
    int cursor_row_ = 0, cursor_col_ = 0;
    std::string output_;
    int watched_row_ = -1;
    std::vector<std::string> row_history_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;

    friend struct Callbacks;
};

// Code page 437 byte of a Unicode character, -1 when it has none; and back.
int to_cp437(char32_t ch);
char32_t from_cp437(unsigned char byte);
// A code page 437 string as UTF-8, for comparing with the screen.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace harness
