// TKR's start-up run in this process on the virtual screen, for what the
// terminal cannot show: the program-wide state start-up leaves, and screens
// that change while no key is read (a report's window). The display feeds
// keys to the kit and remembers the screens it was shown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "catalogue/program.h"
#include "picture.h"
#include "screen/kit.h"
#include "startup_library.h"
#include "tables/engine.h"

namespace in_process {

using catalogue_test::Picture;

class KeyDisplay : public screen::Display {
public:
    std::deque<int> keys;
    std::string seen;              // each screen's rows, as shown when a key was asked for
    std::vector<Picture> changes;  // every screen drawn, while recording

    bool recording = false;
    bool ending = false;  // as after an ending signal

    bool ending_requested() const override { return ending; }

    void show(const screen::Cell cells[screen::ROWS][screen::COLS], int, int) override {
        last_.clear();
        for (int r = 0; r < screen::ROWS; ++r) {
            for (int c = 0; c < screen::COLS; ++c) last_ += static_cast<char>(cells[r][c].ch);
            last_ += '\n';
        }
    }
    void changed(const screen::Cell cells[screen::ROWS][screen::COLS], int, int) override {
        if (!recording) return;
        Picture p;
        for (int r = 0; r < screen::ROWS; ++r)
            for (int c = 0; c < screen::COLS; ++c) p.cells[r][c] = cells[r][c];
        changes.push_back(p);
    }
    int next_key() override {
        seen += last_;
        if (keys.empty()) {
            ADD_FAILURE() << "ran out of keys";
            return screen::K_ESC;
        }
        int key = keys.front();
        keys.pop_front();
        return key;
    }
    void tone(int, int) override {}
    void close() override {}
    void type(const char* text) {
        for (; *text; ++text) keys.push_back(static_cast<unsigned char>(*text));
    }

private:
    std::string last_;
};

// TKR's start-up on a library, in this process; the engine is shut down and
// the directory left again at the end.
class InProcess : public ::testing::Test {
protected:
    void start() {
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(lib.directory().c_str()), 0);
        for (const auto& [name, value] : lib.printer_environment()) setenv(name.c_str(), value.c_str(), 1);
        screen::use_display(&display);
        display.type(" ");  // the About box
        catalogue::start_up(program);
        display.seen.clear();
    }
    void TearDown() override {
        EXPECT_EQ(tables::exit_engine(), tables::OK);
        screen::use_display(nullptr);
        if (cwd_[0]) {
            EXPECT_EQ(chdir(cwd_), 0);
        }
    }

    tk_test::Library lib;
    KeyDisplay display;
    catalogue::Program program;

private:
    char cwd_[4096] = {};
};

}  // namespace in_process
