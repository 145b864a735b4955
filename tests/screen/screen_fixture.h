// The kit on the virtual screen with a display that hands out queued keys and
// records tones, and a fixture that gives every test a fresh kit state.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen/kit.h"

namespace screen_test {

class FakeDisplay : public screen::Display {
public:
    std::deque<int> keys;
    std::vector<int> tones;  // frequencies
    int shows = 0;
    std::function<void()> on_show;  // sees the screen as it is shown

    void show(const screen::Cell[screen::ROWS][screen::COLS], int, int) override {
        ++shows;
        if (on_show) on_show();
    }
    int next_key() override {
        if (keys.empty()) {
            ADD_FAILURE() << "a key was read after the queued keys ran out";
            return screen::K_ESC;
        }
        int key = keys.front();
        keys.pop_front();
        return key;
    }
    int changes = 0;
    void changed(const screen::Cell[screen::ROWS][screen::COLS], int, int) override { ++changes; }
    void tone(int frequency_hz, int) override { tones.push_back(frequency_hz); }
    bool inserting = false;  // the typing mode last shown
    void show_typing_mode(bool on) override { inserting = on; }
    void close() override {}
};

class ScreenTest : public ::testing::Test {
protected:
    FakeDisplay display;
    std::vector<int> windows;

    void SetUp() override {
        screen::use_display(&display);
        screen::set_field_help_routine(nullptr);
        screen::set_cursor(-1, -1);
    }
    void TearDown() override {
        for (int w : windows) screen::close_window(w);
        screen::use_display(nullptr);
    }

    int window(int top, int left, int bottom, int right, int attribute = 0x07, bool framed = false) {
        int w = screen::define_window(top, left, bottom, right);
        windows.push_back(w);
        screen::set_attribute(attribute);
        if (framed) screen::window_border(screen::SINGLE_FRAME, attribute);
        return w;
    }

    void keys(std::initializer_list<int> list) { display.keys.insert(display.keys.end(), list); }
    void type(const std::string& text) {
        for (unsigned char c : text) display.keys.push_back(c);
    }

    // The characters of a screen row from col, count cells long.
    static std::string row_text(int row, int col, int count) {
        std::string text;
        for (int c = col; c < col + count; ++c) text += static_cast<char>(screen::cell_at(row, c).ch);
        return text;
    }
};

struct Snapshot {
    screen::Cell cells[screen::ROWS][screen::COLS];
    Snapshot() {
        for (int r = 0; r < screen::ROWS; ++r)
            for (int c = 0; c < screen::COLS; ++c) cells[r][c] = screen::cell_at(r, c);
    }
    // The first cell that differs from the screen now, as "row,col", or "".
    std::string first_difference() const {
        for (int r = 0; r < screen::ROWS; ++r)
            for (int c = 0; c < screen::COLS; ++c) {
                screen::Cell now = screen::cell_at(r, c);
                if (now.ch != cells[r][c].ch || now.attribute != cells[r][c].attribute)
                    return std::to_string(r) + "," + std::to_string(c);
            }
        return "";
    }
};

}  // namespace screen_test
