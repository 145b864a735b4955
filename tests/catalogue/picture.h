// The virtual screen as a test saw it at one moment.
#pragma once

#include <string>

#include "screen/kit.h"

namespace catalogue_test {

// What the screen showed at one moment: when a key was asked for, or after
// a drawing call.
struct Picture {
    screen::Cell cells[screen::ROWS][screen::COLS];
    int cursor_row = -1, cursor_col = -1;

    std::string text(int row, int col, int length) const {
        std::string s;
        for (int c = col; c < col + length && c < screen::COLS; ++c) s += static_cast<char>(cells[row][c].ch);
        return s;
    }
    int attribute(int row, int col) const { return cells[row][col].attribute; }
    // Whether the text appears anywhere on the screen.
    bool shows(const std::string& wanted) const {
        for (int r = 0; r < screen::ROWS; ++r)
            if (text(r, 0, screen::COLS).find(wanted) != std::string::npos) return true;
        return false;
    }
};

}  // namespace catalogue_test
