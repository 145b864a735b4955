// Windows, output, keys and the display. The virtual screen is always the
// composition of the shown windows, bottom to top, over a blank desk: every
// window keeps the image of its own cells, so removing or raising any window,
// on top or not, recomposes what lies beneath exactly.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "screen/kit.h"
#include "screen/kit_internal.h"

namespace screen {

const unsigned char SINGLE_FRAME[8] = {0xC4, 0xC4, 0xB3, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
const unsigned char DOUBLE_FRAME[8] = {0xCD, 0xCD, 0xBA, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};

namespace {

struct Kit {
    std::vector<std::unique_ptr<detail::Window>> windows{1};  // slot 0 is never a window
    std::vector<int> shown;                                   // bottom to top
    int selected = 0;
    Cell cells[ROWS][COLS];
    int owner[ROWS][COLS] = {};  // the window whose cell shows, 0 for the desk
    int cursor_row = -1;
    int cursor_col = -1;
    Display* display = nullptr;
    bool display_closed = false;
    bool inserting = false;  // the entry fields' typing mode
    std::function<void()> termination;
    bool terminating = false;
    std::function<void()> idle;
    int idle_after_ms = 0;
    std::string program_name;
    bool held = false;  // hold_changes
};

Kit& kit() {
    static Kit state;
    return state;
}

// Composes the cells of the screen under a window's rectangle, where alone a
// change of the stack shows.
void recompose(const detail::Window& changed) {
    Kit& k = kit();
    const int top = std::max(changed.top, 0), bottom = std::min(changed.bottom, ROWS - 1);
    const int left = std::max(changed.left, 0), right = std::min(changed.right, COLS - 1);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            k.cells[r][c] = Cell{};
            k.owner[r][c] = 0;
        }
    for (int handle : k.shown) {
        const detail::Window& w = *k.windows[handle];
        for (int r = std::max(w.top, top); r <= std::min(w.bottom, bottom); ++r)
            for (int c = std::max(w.left, left); c <= std::min(w.right, right); ++c) {
                k.cells[r][c] = w.image[(r - w.top) * w.width() + (c - w.left)];
                k.owner[r][c] = handle;
            }
    }
}

// Sets a cell of the window's outer rectangle, and of the screen where the
// window shows.
void put_cell(detail::Window& w, int row, int col, Cell cell) {
    if (row < 0 || col < 0 || row >= w.height() || col >= w.width()) return;
    w.image[row * w.width() + col] = cell;
    int r = w.top + row, c = w.left + col;
    if (r >= 0 && r < ROWS && c >= 0 && c < COLS && kit().owner[r][c] == w.handle) kit().cells[r][c] = cell;
}

void draw_frame(detail::Window& w) {
    if (!w.framed) return;
    auto cell = [&](int index) { return Cell{w.frame[index], static_cast<unsigned char>(w.frame_attribute)}; };
    int h = w.height(), wd = w.width();
    for (int c = 1; c < wd - 1; ++c) {
        put_cell(w, 0, c, cell(0));
        put_cell(w, h - 1, c, cell(1));
    }
    for (int r = 1; r < h - 1; ++r) {
        put_cell(w, r, 0, cell(2));
        put_cell(w, r, wd - 1, cell(3));
    }
    put_cell(w, 0, 0, cell(4));
    put_cell(w, 0, wd - 1, cell(5));
    put_cell(w, h - 1, 0, cell(6));
    put_cell(w, h - 1, wd - 1, cell(7));
}

void draw_title(detail::Window& w, const detail::Title& t) {
    int length = static_cast<int>(t.text.size());
    int col = t.col < 0 ? (w.width() - length) / 2 : t.col;
    for (int i = 0; i < length; ++i)
        put_cell(w, t.row, col + i,
                 Cell{static_cast<unsigned char>(t.text[i]), static_cast<unsigned char>(t.attribute)});
}

void clear_rows(detail::Window& w, int from_row) {
    Cell blank{' ', static_cast<unsigned char>(w.attribute)};
    for (int r = std::max(from_row, 0); r < w.inner_rows(); ++r)
        for (int c = 0; c < w.inner_cols(); ++c) put_cell(w, r + w.inset(), c + w.inset(), blank);
}

void flush() {
    Kit& k = kit();
    k.held = false;
    if (k.display && !k.display_closed) k.display->show(k.cells, k.cursor_row, k.cursor_col);
}

// Tells the display that a drawing call has changed the screen, unless the
// changes are held.
void changed() {
    Kit& k = kit();
    if (k.display && !k.display_closed && !k.held) k.display->changed(k.cells, k.cursor_row, k.cursor_col);
}

// The terminal is given back first, so that it is usable whatever the
// termination routine then meets.
[[noreturn]] void terminate_program() {
    Kit& k = kit();
    close_display();
    if (!k.terminating) {
        k.terminating = true;
        if (k.termination) k.termination();
    }
    std::exit(1);
}

}  // namespace

namespace detail {

Window* window(int handle) {
    Kit& k = kit();
    if (handle <= 0 || handle >= static_cast<int>(k.windows.size())) return nullptr;
    return k.windows[handle].get();
}

Window* selected() { return window(kit().selected); }

void put_text(Window& w, int row, int col, const char* text, int length, int attribute) {
    if (row < 0 || row >= w.inner_rows()) return;
    for (int i = 0; i < length; ++i) {
        int c = col + i;
        if (c < 0) continue;
        if (c >= w.inner_cols()) break;
        put_cell(w, row + w.inset(), c + w.inset(),
                 Cell{static_cast<unsigned char>(text[i]), static_cast<unsigned char>(attribute)});
    }
}

void place_cursor(const Window& w, int row, int col) {
    kit().cursor_row = w.top + w.inset() + row;
    kit().cursor_col = w.left + w.inset() + col;
}

CursorState save_cursor() { return {kit().cursor_row, kit().cursor_col}; }

void restore_cursor(CursorState state) {
    kit().cursor_row = state.row;
    kit().cursor_col = state.col;
}

void refuse() { sound(500, 100); }

bool typing_inserts() { return kit().inserting; }

void set_typing_inserts(bool inserting) {
    Kit& k = kit();
    k.inserting = inserting;
    if (k.display && !k.display_closed) k.display->show_typing_mode(inserting);
}

}  // namespace detail

int define_window(int top, int left, int bottom, int right) {
    Kit& k = kit();
    auto w = std::make_unique<detail::Window>();
    w->top = top;
    w->left = left;
    w->bottom = std::max(bottom, top);
    w->right = std::max(right, left);
    w->image.assign(static_cast<size_t>(w->height() * w->width()), Cell{});
    int handle = 1;
    while (handle < static_cast<int>(k.windows.size()) && k.windows[handle]) ++handle;
    if (handle == static_cast<int>(k.windows.size())) k.windows.emplace_back();
    w->handle = handle;
    k.windows[handle] = std::move(w);
    k.selected = handle;
    return handle;
}

int select_window(int handle) {
    Kit& k = kit();
    int previous = k.selected;
    if (handle != -1 && detail::window(handle)) k.selected = handle;
    return previous;
}

void set_attribute(int attribute) {
    if (detail::Window* w = detail::selected()) w->attribute = attribute & 0xFF;
}

void window_border(const unsigned char chars[8], int attribute) {
    detail::Window* w = detail::selected();
    if (!w) return;
    w->framed = true;
    std::memcpy(w->frame, chars, 8);
    w->frame_attribute = attribute & 0xFF;
    draw_frame(*w);
    changed();
}

void window_title(int row, int col, const char* text, int attribute) {
    detail::Window* w = detail::selected();
    if (!w || !text) return;
    w->titles.push_back({row, col, text, attribute & 0xFF});
    draw_title(*w, w->titles.back());
    changed();
}

void keep_contents() {
    if (detail::Window* w = detail::selected()) w->keeps_contents = true;
}

void save_beneath() {
    if (detail::Window* w = detail::selected()) w->saves_beneath = true;
}

void activate_window(int handle) {
    Kit& k = kit();
    detail::Window* w = detail::window(handle);
    if (!w) return;
    k.selected = handle;
    if (!w->shown) {
        std::fill(w->image.begin(), w->image.end(), Cell{' ', static_cast<unsigned char>(w->attribute)});
        draw_frame(*w);
        for (const detail::Title& t : w->titles) draw_title(*w, t);
        w->shown = true;
        k.shown.push_back(handle);
    } else {
        if (k.shown.back() == handle) return;
        k.shown.erase(std::find(k.shown.begin(), k.shown.end(), handle));
        k.shown.push_back(handle);
    }
    recompose(*w);
    changed();
}

void deactivate_window(int handle) {
    Kit& k = kit();
    detail::Window* w = detail::window(handle);
    if (!w || !w->shown) return;
    w->shown = false;
    k.shown.erase(std::find(k.shown.begin(), k.shown.end(), handle));
    recompose(*w);
    changed();
}

void close_window(int handle) {
    Kit& k = kit();
    if (!detail::window(handle)) return;
    deactivate_window(handle);
    k.windows[handle].reset();
    if (k.selected == handle) k.selected = 0;
}

void write_at(int row, int col, const char* text) {
    detail::Window* w = detail::selected();
    if (!w || !text) return;
    detail::put_text(*w, row, col, text, static_cast<int>(std::strlen(text)), w->attribute);
    changed();
}

void write_centred(int row, const char* text) {
    detail::Window* w = detail::selected();
    if (!w || !text) return;
    int length = static_cast<int>(std::strlen(text));
    detail::put_text(*w, row, std::max((w->inner_cols() - length) / 2, 0), text, length, w->attribute);
    changed();
}

void clear_from_row(int row) {
    detail::Window* w = detail::selected();
    if (!w) return;
    clear_rows(*w, row);
    changed();
}

void repeat_char(int row, int col, unsigned char character, int count) {
    detail::Window* w = detail::selected();
    if (!w || col < 0) return;
    Cell cell{character, static_cast<unsigned char>(w->attribute)};
    for (; count > 0 && row < w->inner_rows(); --count) {
        if (col >= w->inner_cols()) {
            col = 0;
            ++row;
            if (row >= w->inner_rows()) break;
        }
        if (row >= 0) put_cell(*w, row + w->inset(), col + w->inset(), cell);
        ++col;
    }
    changed();
}

void set_cursor(int row, int col) {
    detail::Window* w = detail::selected();
    if ((row == -1 && col == -1) || !w) {
        kit().cursor_row = kit().cursor_col = -1;
        return;
    }
    detail::place_cursor(*w, row, col);
}

void hold_changes() { kit().held = true; }

int read_key() {
    Kit& k = kit();
    if (!k.display || k.display_closed) {
        const std::string name = k.program_name.empty() ? "" : k.program_name + ": ";
        std::fprintf(stderr, "%sno display to read keys from\n", name.c_str());
        std::exit(1);
    }
    flush();
    int key = k.idle ? k.display->next_key_within(k.idle_after_ms) : k.display->next_key();
    if (key == 0) {
        k.idle();
        key = k.display->next_key();
    }
    if (key < 0) terminate_program();
    return key;
}

int read_pressed_key() {
    int key;
    do key = read_key();
    while (is_pasted(key));
    return key;
}

void drop_typed_ahead() {
    Kit& k = kit();
    if (k.display && !k.display_closed) k.display->drop_unread_keys();
}

void leave_program(int code) {
    Kit& k = kit();
    k.cursor_row = 23;
    k.cursor_col = 0;
    flush();
    close_display();
    std::exit(code);
}

void sound(int frequency_hz, int duration_ms) {
    Kit& k = kit();
    if (!k.display || k.display_closed) return;
    flush();
    k.display->tone(frequency_hz, duration_ms);
}

bool cancel_typed() {
    Kit& k = kit();
    if (!k.display || k.display_closed) return false;
    for (int key; (key = k.display->typed_key()) > 0;)
        if (key == K_ESC || key == K_CTRL_C) return true;
    return false;
}

bool end_requested() {
    const Kit& k = kit();
    return k.display && k.display->ending_requested();
}

void end_as_requested() { terminate_program(); }

void set_termination_routine(std::function<void()> routine) { kit().termination = std::move(routine); }

void set_program_name(const char* name) { kit().program_name = name ? name : ""; }
const char* program_name() { return kit().program_name.c_str(); }

void set_idle_routine(std::function<void()> routine, int after_ms) {
    kit().idle = std::move(routine);
    kit().idle_after_ms = after_ms;
}

void use_display(Display* display) {
    kit().display = display;
    kit().display_closed = false;
    kit().inserting = false;
}

void close_display() {
    Kit& k = kit();
    if (!k.display || k.display_closed) return;
    k.display_closed = true;
    k.display->close();
}

Cell cell_at(int row, int col) {
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS) return Cell{};
    return kit().cells[row][col];
}

int cursor_row() { return kit().cursor_row; }
int cursor_col() { return kit().cursor_col; }

}  // namespace screen
