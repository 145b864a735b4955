// The terminal display in a pseudo-terminal, its output read back through a
// terminal emulator.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "screen/terminal.h"
#include "screen_fixture.h"
#include "support/child_process.h"

namespace screen_test {
namespace {

using namespace screen;

// What the display writes reaches the other end of the pseudo-terminal a
// little after the write returns (the terminal driver hands it on), on a
// loaded machine much later. So a check waits for what it looks for: the
// output is read into the emulator until `done` holds, at most 10 s.
struct Received {
    bool in_time = false;  // done held before the time ran out
    size_t bytes = 0;
    bool rang = false;
};

Received receive_into(int master, VTerm* emulator, const std::function<bool(const Received&)>& done) {
    Received got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[8192];
    while (!(got.in_time = done(got))) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        got.bytes += static_cast<size_t>(n);
        if (std::memchr(buffer, '\a', static_cast<size_t>(n))) got.rang = true;
        vterm_input_write(emulator, buffer, static_cast<size_t>(n));
    }
    return got;
}

class TerminalTest : public ::testing::Test {
protected:
    static inline int master = -1;
    static inline std::unique_ptr<Display> display;
    static inline VTerm* emulator = nullptr;
    static inline VTermScreen* emulated = nullptr;

    static void SetUpTestSuite() {
        int slave = -1;
        winsize size{};
        size.ws_row = ROWS;
        size.ws_col = COLS;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        setenv("LC_ALL", "C.UTF-8", 1);
        display = make_terminal_display("xterm-256color", fdopen(slave, "w"), fdopen(dup(slave), "r"));
        ASSERT_TRUE(display);
        emulator = vterm_new(ROWS, COLS);
        vterm_set_utf8(emulator, 1);
        emulated = vterm_obtain_screen(emulator);
        static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, on_property,
                                                       nullptr, nullptr, nullptr, nullptr};
        vterm_screen_set_callbacks(emulated, &callbacks, nullptr);
        vterm_screen_reset(emulated, 1);
    }

    static inline int cursor_shape = 0;  // as the emulator was last told

    static int on_property(VTermProp property, VTermValue* value, void*) {
        if (property == VTERM_PROP_CURSORSHAPE) cursor_shape = value->number;
        return 1;
    }

    static void TearDownTestSuite() {
        display->close();
        display.reset();
        vterm_free(emulator);
        close(master);
    }

    static Received receive_until(const std::function<bool(const Received&)>& done) {
        return receive_into(master, emulator, done);
    }
    // Whatever is on its way within 100 ms, for a check that nothing more comes
    // (a late byte can make it pass, never fail); true when it rang.
    static bool drain() {
        bool rang = false;
        char buffer[8192];
        pollfd fd{master, POLLIN, 0};
        while (poll(&fd, 1, 100) > 0) {
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            if (std::memchr(buffer, '\a', static_cast<size_t>(got))) rang = true;
            vterm_input_write(emulator, buffer, static_cast<size_t>(got));
        }
        return rang;
    }

    static bool shows(int row, int col, uint32_t character) { return cell(row, col).chars[0] == character; }
    static bool cursor_at(int row, int col) {
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(emulator), &cursor);
        return cursor.row == row && cursor.col == col;
    }

    static VTermScreenCell cell(int row, int col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(emulated, VTermPos{row, col}, &c);
        return c;
    }

    static int colour(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

    static void send(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

TEST_F(TerminalTest, ShowsCodePage437InItsUnicodeFormsAndPcColours) {
    Cell cells[ROWS][COLS];
    cells[0][0] = {0xB0, 0x50};  // light shade, black on magenta
    cells[0][1] = {0xC9, 0x1E};  // double corner, yellow on blue
    cells[0][2] = {'A', 0x3F};   // white on cyan
    cells[0][3] = {0x82, 0x04};  // e acute, red on black
    // Expected colours are the terminal's: blue 4, cyan 6, yellow 3 (+ 8 when bright).
    cells[24][79] = {'Z', 0x70};
    display->show(cells, 5, 7);
    // The cursor is put last.
    ASSERT_TRUE(receive_until([](const Received&) { return shows(24, 79, 'Z') && cursor_at(5, 7); }).in_time);
    struct Expected {
        int col;
        uint32_t character;
        int foreground, background;
    };
    for (Expected e :
         {Expected{0, 0x2591, 0, 5}, Expected{1, 0x2554, 11, 4}, Expected{2, 'A', 15, 6}, Expected{3, 0xE9, 1, 0}}) {
        SCOPED_TRACE(e.col);
        VTermScreenCell c = cell(0, e.col);
        EXPECT_EQ(c.chars[0], e.character);
        EXPECT_EQ(colour(c.fg), e.foreground);
        EXPECT_EQ(colour(c.bg), e.background);
    }

    // Only what changed is sent again: a full screen is thousands of bytes,
    // and a redraw from the top sends rows 0 to 9 before the change.
    cells[10][10] = {'Q', 0x07};
    display->show(cells, 5, 7);
    const Received change = receive_until([](const Received&) { return shows(10, 10, 'Q') && cursor_at(5, 7); });
    ASSERT_TRUE(change.in_time);
    EXPECT_LT(change.bytes, 200u);
}

TEST_F(TerminalTest, ChangesBetweenKeysAreShownAtOnce) {
    Cell cells[ROWS][COLS];
    display->show(cells, -1, -1);
    drain();
    cells[3][3] = {'P', 0x07};
    display->changed(cells, -1, -1);
    EXPECT_TRUE(receive_until([](const Received&) { return shows(3, 3, 'P'); }).in_time);
    cells[3][4] = {'Q', 0x07};  // straight after the first: nothing is held back
    display->changed(cells, -1, -1);
    EXPECT_TRUE(receive_until([](const Received&) { return shows(3, 4, 'Q'); }).in_time);
}

TEST_F(TerminalTest, KeysBecomeTheKitsKeyCodes) {
    struct Case {
        const char* name;
        std::string bytes;
        int key;
    };
    const Case cases[] = {
        {"F1", "\033OP", K_F1},
        {"F10", "\033[21~", K_F10},
        {"page up", "\033[5~", K_PGUP},
        {"page down", "\033[6~", K_PGDN},
        {"home", "\033[H", K_HOME},
        {"end", "\033[F", K_END},
        {"up", "\033[A", K_UP},
        {"left", "\033[D", K_LEFT},
        {"insert", "\033[2~", K_INSERT},
        {"delete", "\033[3~", K_DELETE},
        {"shift-tab", "\033[Z", K_SHIFT_TAB},
        {"tab", "\t", K_TAB},
        {"enter", "\r", K_ENTER},
        {"backspace", "\x7f", K_BACKSPACE},
        {"esc alone", "\033", K_ESC},
        {"ctrl-c", "\x03", K_CTRL_C},
        {"ctrl-q", "\x11", K_CTRL_Q},
        {"ctrl-w", "\x17", K_CTRL_W},
        {"ctrl-l", "\x0c", K_CTRL_L},
        {"letter", "q", 'q'},
        {"ctrl-u", "\x15", K_CTRL_U},
        {"ctrl-k", "\x0b", K_CTRL_K},
        {"ctrl-left", "\033[1;5D", K_CTRL_LEFT},
        {"ctrl-right", "\033[1;5C", K_CTRL_RIGHT},
        {"ctrl-left as rxvt sends it", "\033Od", K_CTRL_LEFT},
        {"ctrl-right as rxvt sends it", "\033Oc", K_CTRL_RIGHT},
        {"ctrl-left as older terminals send it", "\033[5D", K_CTRL_LEFT},
        {"e acute", "\xc3\xa9", 0x82},
        {"light shade", "\xe2\x96\x91", 0xB0},
        {"no-break space", "\xc2\xa0", ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(c.bytes);
        EXPECT_EQ(display->next_key(), c.key);
    }
}

// The typing mode shows as the cursor's shape: a bar while typing inserts, a
// block while it overwrites; the shape is sent once the cursor is in sight.
TEST_F(TerminalTest, TheCursorShowsTheTypingMode) {
    Cell cells[ROWS][COLS];
    display->show(cells, 3, 3);
    drain();
    display->show_typing_mode(true);
    display->show(cells, -1, -1);
    drain();
    const int before = cursor_shape;
    EXPECT_NE(before, VTERM_PROP_CURSORSHAPE_BAR_LEFT);
    display->show(cells, 3, 4);
    EXPECT_TRUE(receive_until([](const Received&) { return cursor_shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT; }).in_time);
    display->show_typing_mode(false);
    display->show(cells, 3, 4);
    EXPECT_TRUE(receive_until([](const Received&) { return cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK; }).in_time);
}

// A terminal without cursor styles (the Linux console) shows insert as its
// very visible cursor, overwrite as the normal one.
TEST(TerminalFallback, WithoutCursorStylesInsertIsTheVeryVisibleCursor) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLS;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("LC_ALL", "C.UTF-8", 1);
        auto display = make_terminal_display("linux", fdopen(slave, "w"), fdopen(dup(slave), "r"));
        if (!display) _exit(2);
        Cell cells[ROWS][COLS];
        display->show(cells, 1, 1);
        display->show_typing_mode(true);
        display->show(cells, 1, 2);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string output;
    char buffer[8192];
    pollfd fd{master, POLLIN, 0};
    while (poll(&fd, 1, 100) > 0) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        output.append(buffer, static_cast<size_t>(got));
    }
    // The console's terminfo: cnorm ends in CSI ? 0 c, cvvis in CSI ? 8 c.
    const size_t normal = output.find("\033[?0c"), very_visible = output.find("\033[?8c");
    ASSERT_NE(normal, std::string::npos);
    ASSERT_NE(very_visible, std::string::npos);
    EXPECT_LT(normal, very_visible);
    EXPECT_EQ(output.find("\033[6 q"), std::string::npos);
    close(slave);
    close(master);
}

// Between the terminal's paste brackets, text arrives as pasted characters:
// line ends and tabs as blanks, escape sequences, DEL and characters without
// a code page 437 form dropped; after the closing bracket keys are keys again.
TEST_F(TerminalTest, BracketedPasteGivesPastedCharacters) {
    drain();
    send("\033[200~1\r\xc3\xa9\xc2\xa0\x7f\xe2\x82\xac\033[21~x\033[201~\r");
    for (int expected : {int{'1'}, int{' '}, 0x82, int{' '}, int{'x'}})
        EXPECT_EQ(display->next_key(), K_PASTED | expected);
    EXPECT_EQ(display->next_key(), K_ENTER);
    EXPECT_FALSE(drain());
}

TEST_F(TerminalTest, ACharacterWithoutACodePage437FormIsRefusedWithTheBell) {
    drain();
    send("\xe2\x82\xac"
         "x");  // the euro sign, then x
    EXPECT_EQ(display->next_key(), 'x');
    EXPECT_TRUE(receive_until([](const Received& r) { return r.rang; }).in_time);
}

// A program on its own terminal: SIGHUP, SIGTERM, SIGINT and SIGQUIT wake the
// wait for a key, the terminal is given back, the termination routine runs,
// the exit code is 1.
TEST(TerminalEnding, AnEndingSignalRunsTheTerminationRoutineAndGivesTheTerminalBack) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        int master = -1;
        winsize size{};
        size.ws_row = ROWS;
        size.ws_col = COLS;
        pid_t child = tk_test::forkpty_limited(&master, &size);
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            start_terminal();
            set_termination_routine([&] { [[maybe_unused]] auto n = write(report[1], "ran", 3); });
            int w = define_window(0, 0, ROWS - 1, COLS - 1);
            activate_window(w);
            write_at(0, 0, "waiting for a key");
            read_key();
            _exit(0);  // not reached: the signal ends the program
        }
        tk_test::ChildGuard guard(child);
        close(report[1]);
        std::string output;
        auto read_some = [&](int timeout_ms) {
            char buffer[4096];
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, timeout_ms) <= 0) return false;
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) return false;
            output.append(buffer, static_cast<size_t>(got));
            return true;
        };
        while (output.find("waiting for a key") == std::string::npos && read_some(5000)) {
        }
        ASSERT_NE(output.find("waiting for a key"), std::string::npos);
        kill(child, signal);
        while (read_some(2000)) {
        }
        const int status = guard.wait();
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        char ran[4] = {};
        EXPECT_EQ(read(report[0], ran, 3), 3);
        EXPECT_STREQ(ran, "ran");
        EXPECT_NE(output.find("\033[?1049l"), std::string::npos);  // the shell's screen back
        close(report[0]);
        close(master);
    }
}

// Where the locale is not UTF-8 the line and shade characters go out as the
// terminal's alternate character set; the emulator shows them as lines again.
// A terminal that goes away without a hang-up signal (its other side closed)
// ends the wait for a key as a hang-up does, instead of reading nothing for
// ever. Run in a child, which an alarm stops should it spin.
TEST(TerminalEnding, ATerminalThatGoesAwayEndsTheWaitForAKey) {
    pid_t child = tk_test::fork_limited(5);
    ASSERT_GE(child, 0);
    if (child == 0) {
        int master = -1, slave = -1;
        winsize size{};
        size.ws_row = ROWS;
        size.ws_col = COLS;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) _exit(2);
        setenv("LC_ALL", "C.UTF-8", 1);
        auto display = make_terminal_display("xterm-256color", fdopen(slave, "w"), fdopen(dup(slave), "r"));
        if (!display) _exit(3);
        close(master);
        _exit(display->next_key() == -1 ? 0 : 4);
    }
    const int status = tk_test::ChildGuard(child).wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalFallback, WithoutUtf8LinesAndShadesUseTheAlternateCharacterSet) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = ROWS;
    size.ws_col = COLS;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    pid_t child = tk_test::fork_limited();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("LC_ALL", "C", 1);
        auto display = make_terminal_display("xterm-256color", fdopen(slave, "w"), fdopen(dup(slave), "r"));
        if (!display) _exit(2);
        Cell cells[ROWS][COLS];
        const unsigned char shown[] = {0xDA, 0xC4, 0xBB, 0xBA, 0xB0, 'A', 0x82};
        for (int i = 0; i < 7; ++i) cells[0][i] = {shown[i], 0x07};
        display->show(cells, -1, -1);
        _exit(0);  // the terminal is left as drawn
    }
    const int status = tk_test::ChildGuard(child).wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    VTerm* emulator = vterm_new(ROWS, COLS);
    VTermScreen* emulated = vterm_obtain_screen(emulator);
    vterm_screen_reset(emulated, 1);
    const uint32_t expected[] = {0x250C, 0x2500, 0x2510, 0x2502, 0x2592, 'A', '?'};
    auto first_row = [&](int i) {
        VTermScreenCell c{};
        vterm_screen_get_cell(emulated, VTermPos{0, i}, &c);
        return c.chars[0];
    };
    receive_into(master, emulator, [&](const Received&) { return first_row(6) == expected[6]; });
    for (int i = 0; i < 7; ++i) EXPECT_EQ(first_row(i), expected[i]) << i;
    vterm_free(emulator);
    close(slave);
    close(master);
}

}  // namespace
}  // namespace screen_test
