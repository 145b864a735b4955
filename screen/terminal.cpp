// The ncursesw display. The screen is drawn at the terminal's top left; only
// the cells that changed since the last show are handed to curses.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
// curses names its terminal type struct screen, the name of the kit's namespace.
#define screen curses_screen
#include <curses.h>
#undef screen

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include "screen/terminal.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <map>
#include <string>

#include "screen/terminal_check.h"
#include "text/cp437.h"

namespace screen {

namespace {

// The name the program handed the kit, for what the terminal says to the user.
std::string who() {
    const std::string name = program_name();
    return name.empty() ? "This program" : name;
}

}  // namespace

namespace {

// The signals that end the program: each is turned into a request that the
// program's normal flow carries out (the terminal given back first, then its
// files closed), never a death with the terminal left raw.
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

std::atomic<bool> end_signalled{false};
int wake_pipe[2] = {-1, -1};

void on_ending_signal(int) {
    end_signalled = true;
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t written = write(wake_pipe[1], &byte, 1);
    }
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses'.
constexpr short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The user's wish for no colour (NO_COLOR set and not empty), which the
// display honours as it does a terminal without colours.
bool colour_refused() {
    const char* wish = std::getenv("NO_COLOR");
    return wish && *wish;
}

// A PC colour pair without colours, told apart as the programs' pairs must
// be: the menu highlight (on black) from its items (on blue, green or cyan),
// the entry fields (on cyan) from their window (on blue), the exit menu's
// yellow highlight from its white items. A coloured background is reverse
// video, a light one (green, cyan, brown) underlined as well; bright white
// text is bold.
attr_t monochrome_form(int fg, int bg) {
    attr_t form = A_NORMAL;
    if (bg != 0) form |= A_REVERSE;
    if (bg == 2 || bg == 3 || bg == 6) form |= A_UNDERLINE;
    if (fg == 0x0F) form |= A_BOLD;
    return form;
}

// Sequences some terminals send that their terminfo entry may not name.
struct KeySequence {
    const char* sequence;
    int code;
};
constexpr KeySequence EXTRA_KEYS[] = {
    {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},  {"\033[H", KEY_HOME},    {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END},   {"\033[8~", KEY_END},   {"\033[F", KEY_END},     {"\033OF", KEY_END},
    {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},    {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},
    {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},   {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},   {"\033OD", KEY_LEFT},
    {"\033[Z", KEY_BTAB},   {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},
    {"\033OS", KEY_F(4)},   {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},
    {"\033[14~", KEY_F(4)}, {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},
    {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
};

// The brackets a terminal puts round pasted text once asked to
// ("\033[?2004h"); curses reports them as these two codes of our own.
constexpr int PASTE_BEGIN = KEY_MAX + 1;
constexpr int PASTE_END = KEY_MAX + 2;
constexpr const char* BRACKETED_PASTE_ON = "\033[?2004h";
constexpr const char* BRACKETED_PASTE_OFF = "\033[?2004l";

// Ctrl with Left and Right, as xterm and its kin send them (CSI 1;5 D), as
// rxvt does (SS3 d) and as older terminals did (CSI 5 D). Terminfo names the
// first as extended keys (kLFT5, kRIT5) when it names them at all, and
// curses then has a code of its own for each; the others get codes of ours.
constexpr KeySequence WORD_KEYS[] = {
    {"\033[1;5D", K_CTRL_LEFT}, {"\033[1;5C", K_CTRL_RIGHT}, {"\033Od", K_CTRL_LEFT},
    {"\033Oc", K_CTRL_RIGHT},   {"\033[5D", K_CTRL_LEFT},    {"\033[5C", K_CTRL_RIGHT},
};
constexpr int OWN_CTRL_LEFT = KEY_MAX + 3;
constexpr int OWN_CTRL_RIGHT = KEY_MAX + 4;

// The cursor styles of the terminal's "Ss" capability (DECSCUSR): steady
// block while typing overwrites, steady bar while it inserts; 0 gives the
// terminal its own style back.
constexpr int STYLE_OVERWRITE = 2;
constexpr int STYLE_INSERT = 6;
constexpr int STYLE_TERMINALS_OWN = 0;

int key_code(int curses_key) {
    if (curses_key >= KEY_F(1) && curses_key <= KEY_F(10)) return K_F1 + (curses_key - KEY_F(1)) * 0x100;
    switch (curses_key) {
        case KEY_UP: return K_UP;
        case KEY_DOWN: return K_DOWN;
        case KEY_LEFT: return K_LEFT;
        case KEY_RIGHT: return K_RIGHT;
        // clang-format off
        case KEY_HOME: case KEY_A1: case KEY_FIND: return K_HOME;
        case KEY_END: case KEY_C1: case KEY_SELECT: return K_END;
        case KEY_PPAGE: case KEY_A3: return K_PGUP;
        case KEY_NPAGE: case KEY_C3: return K_PGDN;
        case KEY_IC: return K_INSERT;
        case KEY_DC: return K_DELETE;
        case KEY_BTAB: return K_SHIFT_TAB;
        case KEY_BACKSPACE: return K_BACKSPACE;
        case KEY_ENTER: return K_ENTER;
        // clang-format on
        default: return 0;
    }
}

// The ACS forms of the line and block characters, where the locale cannot
// show their Unicode forms.
chtype acs_form(unsigned char c) {
    switch (c) {
        // clang-format off
        case 0xB3: case 0xBA: return ACS_VLINE;
        case 0xC4: case 0xCD: return ACS_HLINE;
        case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
        case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
        case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
        case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
        case 0xC3: case 0xC6: case 0xC7: case 0xCC: return ACS_LTEE;
        case 0xB4: case 0xB5: case 0xB6: case 0xB9: return ACS_RTEE;
        case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
        case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
        case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
        case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
        case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return ACS_BLOCK;
        case 0xF8: return ACS_DEGREE;
        case 0xF1: return ACS_PLMINUS;
        case 0xFE: return ACS_BULLET;
        case 0xF3: return ACS_LEQUAL;
        case 0xF2: return ACS_GEQUAL;
        case 0xE3: return ACS_PI;
        case 0x9C: return ACS_STERLING;
        // clang-format on
        default: return 0;
    }
}

class TerminalDisplay final : public Display {
public:
    TerminalDisplay(SCREEN* terminal, int input_fd, FILE* output)
        : terminal_(terminal), input_fd_(input_fd), output_(output) {
        set_term(terminal_);
        raw();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        const char* codeset = nl_langinfo(CODESET);
        utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;
        if (has_colors() && !colour_refused()) {
            start_color();
            colours_ = true;
            sixteen_ = COLORS >= 16;
        }
        for (const KeySequence& k : EXTRA_KEYS)
            if (key_defined(k.sequence) == 0) define_key(k.sequence, k.code);
        for (const KeySequence& k : WORD_KEYS) {
            int code = key_defined(k.sequence);
            if (code <= 0) {
                code = k.code == K_CTRL_LEFT ? OWN_CTRL_LEFT : OWN_CTRL_RIGHT;
                define_key(k.sequence, code);
            }
            word_keys_[code] = k.code;
        }
        const char* style = tigetstr("Ss");
        if (style != nullptr && style != reinterpret_cast<char*>(-1)) cursor_style_ = style;
        define_key("\033[200~", PASTE_BEGIN);
        define_key("\033[201~", PASTE_END);
        // Until the terminal has once been given back and taken again,
        // curses writes out what it holds after every cursor move: a screen
        // drawn anew would reach the terminal in one write a row, or more.
        // Given back and taken before anything is drawn, it sends each update
        // in one write.
        endwin();
        refresh();
        // Nor does it look for typed keys between the rows of an update (a
        // poll a row): an update is always sent whole.
        typeahead(-1);
        curs_set(0);
        bracketed_paste(true);
    }

    ~TerminalDisplay() override { close(); }

    void show(const Cell cells[ROWS][COLS], int cursor_row, int cursor_col) override {
        make_current();
        std::memcpy(wanted_, cells, sizeof wanted_);
        cursor_row_ = cursor_row;
        cursor_col_ = cursor_col;
        paint();
    }

    // Every change is shown at once, as on the video memory the screen stands
    // for: a progress line written before a long step must be on the terminal
    // while the step runs. Only the changed cells are sent, so this stays cheap.
    void changed(const Cell cells[ROWS][COLS], int cursor_row, int cursor_col) override {
        show(cells, cursor_row, cursor_col);
    }

    int next_key() override { return next_key_within(-1); }

    int typed_key() override { return next_key_within(0); }

    bool ending_requested() const override { return end_signalled; }

    int next_key_within(int ms) override {
        make_current();
        for (;;) {
            if (end_signalled) return -1;
            wint_t ch = 0;
            int got = wget_wch(stdscr, &ch);
            if (got == ERR) {
                if (!wait_for_input(ms)) return 0;
                continue;
            }
            if (got == KEY_CODE_YES) {
                if (ch == PASTE_BEGIN || ch == PASTE_END) {
                    pasting_ = ch == PASTE_BEGIN;
                    continue;
                }
                // Keys inside a paste are text that looked like keys: dropped.
                if (pasting_) continue;
                if (ch == KEY_RESIZE) {
                    shown_valid_ = false;
                    paint();
                    continue;
                }
                if (too_small()) continue;
                if (auto word = word_keys_.find(static_cast<int>(ch)); word != word_keys_.end()) return word->second;
                if (int key = key_code(static_cast<int>(ch))) return key;
                continue;
            }
            if (too_small()) continue;
            if (pasting_) {
                if (int key = pasted_key(ch)) return key;
                continue;
            }
            if (int key = character_key(ch)) return key;
        }
    }

    // What curses holds and what the terminal has queued. A paste cut short
    // by it has lost its closing bracket: what follows is typed.
    void drop_unread_keys() override {
        make_current();
        flushinp();
        pasting_ = false;
    }

    void tone(int, int) override {
        make_current();
        beep();
    }

    // Shown with the next screen, when the cursor is in sight.
    void show_typing_mode(bool inserting) override { inserting_ = inserting; }

    void close() override {
        if (closed_) return;
        set_term(terminal_);
        closed_ = true;
        if (style_sent_ >= 0) send_cursor_style(STYLE_TERMINALS_OWN);
        style_sent_ = -1;
        curs_set(1);
        cursor_level_ = 1;
        bracketed_paste(false);
        endwin();
        // What was typed or pasted but not read must not reach the shell.
        tcflush(input_fd_, TCIFLUSH);
    }

private:
    // This terminal as curses' current one, drawn anew if it was given back.
    void make_current() {
        set_term(terminal_);
        if (!closed_) return;
        closed_ = false;
        shown_valid_ = false;
        refresh();
    }

    bool too_small() const { return LINES < ROWS || terminal_cols() < COLS; }
    static int terminal_cols() { return ::COLS; }

    int character_key(wint_t ch) {
        if (ch == 13 || ch == 10) return K_ENTER;
        if (ch == 127 || ch == 8) return K_BACKSPACE;
        if (ch < 32) return static_cast<int>(ch);
        int c = text_character(ch);
        if (c < 0) {
            beep();
            return 0;
        }
        return c;
    }

    // A pasted character: line ends and tabs become blanks, other control
    // characters and characters without a code page 437 form are dropped.
    static int pasted_key(wint_t ch) {
        if (ch == '\r' || ch == '\n' || ch == '\t') return K_PASTED | ' ';
        if (ch < 32 || ch == 127) return 0;
        const int c = text_character(ch);
        return c < 0 ? 0 : K_PASTED | c;
    }

    // The code page 437 character of a typed or pasted one, -1 when it has
    // none.
    static int text_character(wint_t ch) { return text::typed_to_cp437(static_cast<char32_t>(ch)); }

    // Waits for input or an ending signal, at most ms milliseconds (-1: no
    // end); false when the time ran out. A terminal that has gone (hung up,
    // or at the end of its input) ends the program as a hang-up does.
    bool wait_for_input(int ms) {
        pollfd fds[2] = {{input_fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        int count = wake_pipe[0] >= 0 ? 2 : 1;
        const int ready = poll(fds, static_cast<nfds_t>(count), ms);
        if (ready == 0) return false;
        if (ready < 0) return true;
        if (count == 2 && (fds[1].revents & POLLIN)) {
            char drained[16];
            while (read(wake_pipe[0], drained, sizeof drained) > 0) {
            }
        }
        int waiting = 0;
        const bool gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ||
                          ((fds[0].revents & POLLIN) && ioctl(input_fd_, FIONREAD, &waiting) == 0 && waiting == 0);
        if (gone) end_signalled = true;
        return true;
    }

    // Asks the terminal to bracket pasted text, or to stop.
    void bracketed_paste(bool on) {
        if (output_) {
            std::fputs(on ? BRACKETED_PASTE_ON : BRACKETED_PASTE_OFF, output_);
            std::fflush(output_);
        }
    }

    void paint() {
        if (too_small()) {
            erase();
            std::string text = who() + " needs a terminal of at least 80 x 25; this one is " +
                               std::to_string(terminal_cols()) + " x " + std::to_string(LINES) + ". Please enlarge it.";
            mvaddnstr(0, 0, text.c_str(), -1);
            curs_set(0);
            cursor_level_ = 0;
            refresh();
            shown_valid_ = false;
            return;
        }
        if (!shown_valid_) {
            clearok(stdscr, TRUE);
            erase();
        }
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLS; ++c) {
                const Cell& cell = wanted_[r][c];
                if (shown_valid_ && cell.ch == shown_[r][c].ch && cell.attribute == shown_[r][c].attribute) continue;
                put(r, c, cell);
                shown_[r][c] = cell;
            }
        shown_valid_ = true;
        bool visible = cursor_row_ >= 0 && cursor_row_ < ROWS && cursor_col_ >= 0 && cursor_col_ < COLS;
        if (visible) wmove(stdscr, cursor_row_, cursor_col_);
        // The typing mode shows as the terminal's cursor style, or else as
        // the very visible cursor against the normal one.
        const bool styled = !cursor_style_.empty();
        const int level = !visible ? 0 : inserting_ && !styled ? 2 : 1;
        if (level != cursor_level_) {
            curs_set(level);
            cursor_level_ = level;
        }
        wnoutrefresh(stdscr);
        doupdate();
        const int style = inserting_ ? STYLE_INSERT : STYLE_OVERWRITE;
        if (visible && styled && style != style_sent_) send_cursor_style(style);
    }

    // After curses has written out what it holds, so that the sequence
    // never falls between the bytes of another.
    void send_cursor_style(int style) {
        const char* sequence = tiparm(cursor_style_.c_str(), style);
        if (output_ && sequence) {
            std::fputs(sequence, output_);
            std::fflush(output_);
        }
        style_sent_ = style;
    }

    void put(int row, int col, Cell cell) {
        attr_t attributes = A_NORMAL;
        short pair = colour_pair(cell.attribute, attributes);
        unsigned char c = cell.ch;
        wchar_t wide[2] = {static_cast<wchar_t>(text::cp437_to_unicode(c)), 0};
        if (!utf8_) {
            char bytes[MB_LEN_MAX];
            if (chtype line = acs_form(c)) {
                mvaddch(row, col, line | attributes | COLOR_PAIR(pair));
                return;
            }
            if (wide[0] >= 0x80 && std::wctomb(bytes, wide[0]) < 0) wide[0] = L'?';
            if (wide[0] < 0x20 || wide[0] == 0x2302) wide[0] = L' ';
            if (c < 0x20 || c == 0x7F) wide[0] = L' ';
        }
        cchar_t shaped;
        setcchar(&shaped, wide, attributes, pair, nullptr);
        mvadd_wch(row, col, &shaped);
    }

    short colour_pair(unsigned char attribute, attr_t& attributes) {
        int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
        if (attribute & 0x80) attributes |= A_BLINK;
        if (!colours_) {
            attributes |= monochrome_form(fg, bg);
            return 0;
        }
        short foreground = CURSES_COLOUR[fg & 7];
        if (fg & 0x08) {
            if (sixteen_) foreground = static_cast<short>(foreground + 8);
            else attributes |= A_BOLD;
        }
        int wanted = foreground * 16 + bg;
        auto found = pairs_.find(wanted);
        if (found != pairs_.end()) return found->second;
        if (next_pair_ >= COLOR_PAIRS) return 0;
        short pair = static_cast<short>(next_pair_++);
        init_pair(pair, foreground, CURSES_COLOUR[bg]);
        pairs_.emplace(wanted, pair);
        return pair;
    }

    SCREEN* terminal_;
    int input_fd_;
    FILE* output_ = nullptr;
    bool pasting_ = false;
    bool utf8_ = false;
    bool colours_ = false;
    bool sixteen_ = false;
    bool closed_ = false;
    int cursor_level_ = 0;          // as curs_set was last given it: the constructor hides it
    bool inserting_ = false;        // the typing mode to show
    std::string cursor_style_;      // the terminal's "Ss", empty when it has none
    int style_sent_ = -1;           // the style last sent, -1 while the terminal keeps its own
    std::map<int, int> word_keys_;  // curses' codes of Ctrl-Left and Ctrl-Right
    std::map<int, short> pairs_;
    int next_pair_ = 1;
    Cell wanted_[ROWS][COLS];
    Cell shown_[ROWS][COLS];
    bool shown_valid_ = false;
    int cursor_row_ = -1;
    int cursor_col_ = -1;
};

void install_signal_handlers() {
    if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read must wake
    for (int signal : ENDING_SIGNALS) {
        // A signal the program was started with ignored (nohup) stays so.
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

std::unique_ptr<Display> make_terminal_display(const char* terminal_type, FILE* output, FILE* input) {
    std::setlocale(LC_ALL, "");
    set_escdelay(25);
    SCREEN* terminal = newterm(terminal_type, output, input);
    if (!terminal) return nullptr;
    return std::make_unique<TerminalDisplay>(terminal, fileno(input), output);
}

namespace {

[[noreturn]] void refuse_terminal(const std::string& why) {
    std::fprintf(stderr, "%s needs a terminal: %s\n", who().c_str(), why.c_str());
    std::exit(1);
}

}  // namespace

void start_terminal() {
    if (const std::string problem = terminal_problem(); !problem.empty()) refuse_terminal(problem);
    // Before curses starts, so that it leaves these signals to us.
    install_signal_handlers();
    std::unique_ptr<Display> display = make_terminal_display(nullptr, stdout, stdin);
    if (!display) refuse_terminal("it could not be set up (TERM=" + std::string(std::getenv("TERM")) + ").");
    // Lives until the process ends; the exit handler gives the terminal back.
    use_display(display.release());
    std::atexit([] { close_display(); });
}

}  // namespace screen
