#include "harness/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vterm.h>

#include "text/cp437.h"

extern char** environ;

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t ch = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += ch;
        i += extra + 1;
    }
    return out;
}

// The terminal's colour index of the eight basic colours is in ANSI order.
constexpr int ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int pc_colour(VTermState* state, VTermColor colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        int index = colour.indexed.idx;
        return index < 16 ? ANSI_TO_PC[index & 7] | (index & 8) : -1;
    }
    // An RGB colour: find it among the sixteen of the palette.
    for (int index = 0; index < 16; ++index) {
        VTermColor entry;
        vterm_state_get_palette_color(state, index, &entry);
        vterm_state_convert_color_to_rgb(state, &entry);
        if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green && entry.rgb.blue == colour.rgb.blue)
            return ANSI_TO_PC[index & 7] | (index & 8);
    }
    return -1;
}

std::string strip_escapes(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\x1b' && i + 1 < raw.size()) {
            char kind = raw[++i];
            if (kind == '[') {
                while (i + 1 < raw.size() && !(raw[i + 1] >= 0x40 && raw[i + 1] <= 0x7E)) ++i;
                ++i;
            } else if (kind == ']' || kind == 'P') {
                while (i + 1 < raw.size() && raw[i + 1] != '\a' &&
                       !(raw[i + 1] == '\x1b' && i + 2 < raw.size() && raw[i + 2] == '\\'))
                    ++i;
                i += (i + 1 < raw.size() && raw[i + 1] == '\a') ? 1 : 2;
            } else if (kind == '(' || kind == ')' || kind == '*' || kind == '+') {
                ++i;
            }
            continue;
        }
        if (c == '\a') continue;
        if (c == '\r') continue;
        out += c;
    }
    return out;
}

}  // namespace

int to_cp437(char32_t ch) {
    static const std::unordered_map<char32_t, int> reverse = [] {
        std::unordered_map<char32_t, int> map;
        for (int b = 255; b >= 0; --b) map[from_cp437(static_cast<unsigned char>(b))] = b;
        map[U' '] = ' ';
        return map;
    }();
    auto found = reverse.find(ch);
    return found == reverse.end() ? -1 : found->second;
}

char32_t from_cp437(unsigned char byte) { return text::cp437_to_unicode(byte); }

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    for (char b : bytes) text::append_utf8(out, from_cp437(static_cast<unsigned char>(b)));
    return out;
}

struct Callbacks {
    static int bell(void* user) {
        ++static_cast<Terminal*>(user)->bells_;
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos, int, void* user) {
        auto* t = static_cast<Terminal*>(user);
        t->cursor_row_ = pos.row;
        t->cursor_col_ = pos.col;
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Terminal*>(user)->cursor_visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) static_cast<Terminal*>(user)->cursor_shape_ = value->number;
        return 1;
    }
    // Answers to the terminal's queries go back to the program.
    static void output(const char* bytes, size_t length, void* user) {
        auto* t = static_cast<Terminal*>(user);
        if (t->master_ >= 0) {
            while (length > 0) {
                ssize_t n = ::write(t->master_, bytes, length);
                if (n <= 0) break;
                bytes += n;
                length -= static_cast<size_t>(n);
            }
        }
    }
};

namespace {
const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, Callbacks::movecursor, Callbacks::settermprop, Callbacks::bell, nullptr, nullptr, nullptr,
};

// The text in double quotes, for a failure's message.
std::string quoted(std::string_view text) {
    std::string q = "\"";
    q += text;
    q += '"';
    return q;
}
}  // namespace

Terminal::Terminal(const std::string& program, Options options) : rows_(options.rows), cols_(options.cols) {
    if (options.directory.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tk-pty-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
            return;
        }
        directory_ = pattern;
        own_directory_ = true;
    } else {
        directory_ = options.directory;
    }

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, Callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    // Everything the child needs is built before the fork.
    std::vector<std::string> env_strings;
    auto overridden = [&](std::string_view entry) {
        for (std::string_view name : {"TERM", "LANG", "LC_ALL", "LINES", "COLUMNS"})
            if (entry.substr(0, name.size() + 1) == std::string(name) + "=") return true;
        for (const auto& [name, value] : options.env)
            if (entry.substr(0, name.size() + 1) == name + "=") return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env_strings.emplace_back(*e);
    // The terminal's own settings, unless the test gives its own.
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}})
        if (std::none_of(options.env.begin(), options.env.end(), [&](const auto& e) { return e.first == name; }))
            env_strings.push_back(name + "=" + value);
    for (const auto& [name, value] : options.env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{program};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(cols_);
    pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        master_ = -1;
        return;
    }
    if (pid == 0) {
        if (::chdir(directory_.c_str()) != 0) _exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        const char message[] = "harness: cannot start the program\r\n";
        ssize_t ignored = ::write(2, message, sizeof message - 1);
        (void)ignored;
        _exit(127);
    }
    pid_ = pid;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Terminal::~Terminal() {
    if (pid_ > 0 && exit_code_ < 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    if (master_ >= 0) ::close(master_);
    if (vt_) vterm_free(vt_);
    if (own_directory_) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

void Terminal::feed(const char* bytes, size_t length) {
    output_.append(bytes, length);
    if (watched_row_ < 0) {
        vterm_input_write(vt_, bytes, length);
        return;
    }
    // One byte at a time: a piece of output may hold several redraws of the
    // row, and each state it passes through is to be seen.
    for (size_t i = 0; i < length; ++i) {
        vterm_input_write(vt_, bytes + i, 1);
        std::string line = cells_text(watched_row_, 0, cols_);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (row_history_.empty() || row_history_.back() != line) row_history_.push_back(line);
    }
}

void Terminal::watch_row(int row) {
    pump(Timeout::zero());
    watched_row_ = row;
    row_history_.clear();
}

void Terminal::reap(bool block) {
    if (pid_ <= 0 || exit_code_ >= 0) return;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) exit_code_ = 128 + WTERMSIG(status);
        else exit_code_ = 255;
    }
}

void Terminal::pump(Timeout timeout) {
    if (master_ < 0) return;
    auto deadline = Clock::now() + timeout;
    bool first = true;
    for (;;) {
        // Read whatever is there.
        char buffer[65536];
        bool got = false;
        while (!hung_up_) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                feed(buffer, static_cast<size_t>(n));
                got = true;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
            hung_up_ = true;  // EIO or end: no process holds the terminal any more
        }
        reap(false);
        if (got || !first) return;
        first = false;
        auto left = std::chrono::duration_cast<Timeout>(deadline - Clock::now());
        if (left <= Timeout::zero()) return;
        if (hung_up_ && exit_code_ >= 0) return;
        struct pollfd fds[2];
        int count = 0;
        if (!hung_up_) fds[count++] = {master_, POLLIN, 0};
        if (pidfd_ >= 0 && exit_code_ < 0) fds[count++] = {pidfd_, POLLIN, 0};
        // Without a pidfd the exit is noticed by looking again now and then.
        int wait_ms = static_cast<int>(left.count());
        if (pidfd_ < 0 && exit_code_ < 0 && wait_ms > 20) wait_ms = 20;
        if (count == 0) return;
        ::poll(fds, static_cast<nfds_t>(count), wait_ms);
    }
}

void Terminal::send(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // Keys sent after the program has gone are lost, as on a terminal.
            if (running()) ADD_FAILURE() << "writing to the terminal: " << std::strerror(errno);
            return;
        }
        // The program is not reading: keep taking its output meanwhile.
        struct pollfd fd = {master_, POLLIN | POLLOUT, 0};
        ::poll(&fd, 1, 100);
        if (fd.revents & POLLIN) pump(Timeout::zero());
        if (!running()) return;
    }
}

void Terminal::type(std::string_view text) { send(text); }

const char* key_sequence(Key key) {
    static const std::unordered_map<Key, const char*> sequences = {
        {Key::Enter, "\r"},
        {Key::Esc, "\x1b"},
        {Key::Tab, "\t"},
        {Key::ShiftTab, "\x1b[Z"},
        {Key::Backspace, "\x7f"},
        {Key::Insert, "\x1b[2~"},
        {Key::Delete, "\x1b[3~"},
        {Key::Up, "\x1bOA"},
        {Key::Down, "\x1bOB"},
        {Key::Right, "\x1bOC"},
        {Key::Left, "\x1bOD"},
        {Key::Home, "\x1bOH"},
        {Key::End, "\x1bOF"},
        {Key::PgUp, "\x1b[5~"},
        {Key::PgDn, "\x1b[6~"},
        {Key::CtrlLeft, "\x1b[1;5D"},
        {Key::CtrlRight, "\x1b[1;5C"},
        {Key::F1, "\x1bOP"},
        {Key::F2, "\x1bOQ"},
        {Key::F3, "\x1bOR"},
        {Key::F4, "\x1bOS"},
        {Key::F5, "\x1b[15~"},
        {Key::F6, "\x1b[17~"},
        {Key::F7, "\x1b[18~"},
        {Key::F8, "\x1b[19~"},
        {Key::F9, "\x1b[20~"},
        {Key::F10, "\x1b[21~"},
    };
    return sequences.at(key);
}

void Terminal::press(Key key) { send(key_sequence(key)); }

void Terminal::press(Key key, int times) {
    for (int i = 0; i < times; ++i) press(key);
}

void Terminal::ctrl(char letter) {
    char c = static_cast<char>((letter & 0x1F));
    send(std::string_view(&c, 1));
}

Cell Terminal::cell(int row, int col) {
    pump(Timeout::zero());
    Cell result;
    VTermScreenCell c;
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || !vterm_screen_get_cell(screen_, VTermPos{row, col}, &c))
        return result;
    result.ch = c.chars[0] ? static_cast<char32_t>(c.chars[0]) : U' ';
    result.cp437 = to_cp437(result.ch);
    VTermState* state = vterm_obtain_state(vt_);
    result.fg = pc_colour(state, c.fg);
    result.bg = pc_colour(state, c.bg);
    result.bold = c.attrs.bold;
    result.reverse = c.attrs.reverse;
    result.underline = c.attrs.underline != 0;
    return result;
}

std::string Terminal::text_at(int row, int col, int length) {
    pump(Timeout::zero());
    return cells_text(row, col, length);
}

std::string Terminal::cells_text(int row, int col, int length) {
    std::string out;
    for (int c = col; c < col + length && c < cols_; ++c) {
        VTermScreenCell cell;
        char32_t ch = U' ';
        if (vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell) && cell.chars[0])
            ch = static_cast<char32_t>(cell.chars[0]);
        text::append_utf8(out, ch);
    }
    return out;
}

::testing::AssertionResult Terminal::attributes_are(std::initializer_list<Shown> places) {
    std::string wrong;
    for (const Shown& p : places) {
        const int shown = cell(p.row, p.col).attribute();
        if (shown == p.attribute) continue;
        char line[160];
        std::snprintf(line, sizeof line, "%s at %d,%d: 0x%02X, expected 0x%02X\n", p.what, p.row, p.col, shown,
                      p.attribute);
        wrong += line;
    }
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << screen_text();
}

std::string Terminal::row_text(int row) { return text_at(row, 0, cols_); }

std::string Terminal::screen_text() {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        std::string line = row_text(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (r < 10) out += '0';
        out += std::to_string(r) + "|";
        out += line;
        out += '\n';
    }
    return out;
}

bool Terminal::contains(std::string_view text) {
    for (int r = 0; r < rows_; ++r)
        if (row_text(r).find(text) != std::string::npos) return true;
    return false;
}

int Terminal::cursor_row() {
    pump(Timeout::zero());
    return cursor_row_;
}

int Terminal::cursor_col() {
    pump(Timeout::zero());
    return cursor_col_;
}

bool Terminal::line_mode_restored() const {
    termios modes{};
    return tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
}

bool Terminal::cursor_visible() {
    pump(Timeout::zero());
    return cursor_visible_;
}

Terminal::CursorShape Terminal::cursor_shape() {
    pump(Timeout::zero());
    switch (cursor_shape_) {
        case VTERM_PROP_CURSORSHAPE_UNDERLINE: return CursorShape::underline;
        case VTERM_PROP_CURSORSHAPE_BAR_LEFT: return CursorShape::bar;
        default: return CursorShape::block;
    }
}

int Terminal::bells() {
    pump(Timeout::zero());
    return bells_;
}

bool Terminal::running() {
    reap(false);
    return pid_ > 0 && exit_code_ < 0;
}

::testing::AssertionResult Terminal::failure(const std::string& what) {
    std::string state = running() ? "running" : "exited with " + std::to_string(exit_code_);
    return ::testing::AssertionFailure() << "timed out waiting for " << what << " (program " << state
                                         << "); the screen:\n"
                                         << screen_text();
}

bool Terminal::waiting_for_input() {
    if (!running()) return true;
    std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream file(proc + "/syscall");
    std::string first;
    if (!(file >> first)) {
        // Where the call is not shown, a sleeping process will do.
        std::ifstream stat(proc + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t end = line.rfind(')');
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
    }
    if (first == "running") return false;
    long number = std::strtol(first.c_str(), nullptr, 10);
    // Waiting on its terminal, or on a child of its own (which does not draw).
    return number == SYS_poll || number == SYS_ppoll || number == SYS_read || number == SYS_select ||
           number == SYS_pselect6 || number == SYS_epoll_wait || number == SYS_epoll_pwait || number == SYS_wait4 ||
           number == SYS_waitid;
}

void Terminal::settle(Timeout limit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
        pump(Timeout::zero());
        if (waiting_for_input()) {
            // Everything it wrote before it began to wait is in the buffer now.
            pump(Timeout::zero());
            return;
        }
        if (Clock::now() >= deadline) return;
        pump(Timeout(1));
    }
}

::testing::AssertionResult Terminal::wait_until(const std::function<bool()>& condition, const std::string& what,
                                                Timeout timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        pump(Timeout::zero());
        if (condition()) {
            // The rest of the same screen update may still be on its way.
            settle(std::min(std::chrono::duration_cast<Timeout>(deadline - Clock::now()), Timeout(2000)));
            return ::testing::AssertionSuccess();
        }
        auto left = std::chrono::duration_cast<Timeout>(deadline - Clock::now());
        // Once the program has gone and its output is read, nothing will change.
        if (left <= Timeout::zero() || (hung_up_ && exit_code_ >= 0) || master_ < 0) return failure(what);
        // Output wakes this at once; a condition on something else (a file,
        // the exit) is looked at again at least every few milliseconds.
        pump(std::min(left, Timeout(5)));
    }
}

::testing::AssertionResult Terminal::wait_for(std::string_view text, int row, int col, Timeout timeout) {
    std::u32string needle = decode_utf8(text);
    std::string where = quoted(text);
    if (row >= 0) where += " on row " + std::to_string(row);
    if (col >= 0) where += " at column " + std::to_string(col);
    return wait_until(
        [&] {
            for (int r = row >= 0 ? row : 0; r < (row >= 0 ? row + 1 : rows_); ++r) {
                std::u32string line = decode_utf8(row_text(r));
                size_t at = col >= 0 ? static_cast<size_t>(col) : line.find(needle);
                if (at != std::u32string::npos && at <= line.size() && line.compare(at, needle.size(), needle) == 0)
                    return true;
            }
            return false;
        },
        where, timeout);
}

::testing::AssertionResult Terminal::wait_gone(std::string_view text, Timeout timeout) {
    return wait_until([&] { return !contains(text); }, quoted(text) + " to go", timeout);
}

::testing::AssertionResult Terminal::wait_exit(Timeout timeout) {
    auto result = wait_until([&] { return !running(); }, "the program to exit", timeout);
    // Whatever it wrote before it went is still in the terminal's buffer.
    if (result) pump(Timeout::zero());
    return result;
}

std::string Terminal::printed_after_restore() const {
    size_t from = 0;
    for (const char* leave : {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"}) {
        size_t at = output_.rfind(leave);
        if (at != std::string::npos) from = std::max(from, at + std::strlen(leave));
    }
    return strip_escapes(std::string_view(output_).substr(from));
}

void Terminal::resize(int rows, int cols) {
    pump(Timeout::zero());
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // The kernel sends SIGWINCH to the terminal's foreground process group.
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void Terminal::signal(int signo) {
    if (running()) ::kill(pid_, signo);
}

}  // namespace harness
