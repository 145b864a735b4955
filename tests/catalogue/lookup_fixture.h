// Test support for the lookup fields and the pick list: a fresh data
// directory with the catalogue's tables made by the installation, the
// program-wide state for the lookups, and a display that feeds keys to the
// kit and keeps a picture of the screen at every key read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "catalogue/lookup_field.h"
#include "catalogue/program.h"
#include "picture.h"
#include "screen/kit.h"
#include "support/temp_dir.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace lookup_test {

namespace ct = tables::catalogue_tables;

using catalogue_test::Picture;

class KeyDisplay : public screen::Display {
public:
    std::deque<int> keys;
    std::vector<Picture> pictures;  // one per key read, before the key is given
    int tones = 0;

    void show(const screen::Cell cells[screen::ROWS][screen::COLS], int row, int col) override {
        for (int r = 0; r < screen::ROWS; ++r)
            for (int c = 0; c < screen::COLS; ++c) last_.cells[r][c] = cells[r][c];
        last_.cursor_row = row;
        last_.cursor_col = col;
    }
    int next_key() override {
        pictures.push_back(last_);
        if (keys.empty()) {
            // A read that wants more keys than the test gave: end it with Esc,
            // and stop a routine that ignores Esc.
            ADD_FAILURE() << "ran out of keys";
            return ++overruns_ > 20 ? -1 : screen::K_ESC;
        }
        int key = keys.front();
        keys.pop_front();
        return key;
    }
    void tone(int, int) override { ++tones; }
    void close() override {}

    void type(const std::string& text) {
        for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    }

private:
    Picture last_{};
    int overruns_ = 0;
};

// A data directory made by the installation, the engine started on it, SETUP
// and the four lookup tables open as the catalogue program opens them.
class LookupData : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(tables::set_engine_defaults(47, 11, 20, 32, 20), tables::OK);
        ASSERT_EQ(tables::init_engine_at(dir_.path()), tables::OK);
        tables::installation::SettingsTable settings;
        tables::installation::Settings values;
        ASSERT_EQ(tables::installation::prepare_settings_table(&settings, &values), tables::OK);
        ASSERT_EQ(tables::installation::install_data_files([](int) {}).code, tables::OK);
        program.SETUP = settings;
        for (const ct::LookupKind& kind : ct::LOOKUP_KINDS) {
            catalogue::LookupTable& l = program.lookups[kind.kind];
            l.name = kind.table->name;
            l.label = kind.label;
            l.width = kind.width;
            ASSERT_EQ(tables::open_table(l.name, &l.table, 0, 0), tables::OK);
            ASSERT_EQ(tables::open_record_buffer(l.table, &l.record), tables::OK);
            ASSERT_EQ(tables::field_handle(l.table, kind.desc_field, &l.desc), tables::OK);
            ASSERT_EQ(tables::field_handle(l.table, "LKP_CODE", &l.LKP_CODE), tables::OK);
            l.counter = program.SETUP.field(kind.counter_position);
        }
        screen::use_display(&display);
    }
    void TearDown() override {
        screen::use_display(nullptr);
        EXPECT_EQ(tables::exit_engine(), tables::OK);
    }

    catalogue::LookupTable& category() { return program.lookups[catalogue::KIND_CATEGORY]; }

    // Stores entries with the codes given, as if handed out before.
    void add_entries(const catalogue::LookupTable& l, const std::vector<std::pair<std::string, int32_t>>& entries) {
        for (const auto& [text, code] : entries) {
            ASSERT_EQ(tables::put_alpha(l.record, l.desc, text.c_str()), tables::OK);
            ASSERT_EQ(tables::put_long(l.record, l.LKP_CODE, code), tables::OK);
            ASSERT_EQ(tables::insert_record(l.table, l.record), tables::OK) << text;
        }
    }
    int32_t counter(const catalogue::LookupTable& l) {
        int32_t value = -1;
        tables::RecordHandle row = 0;
        EXPECT_EQ(tables::open_record_buffer(program.SETUP.table, &row), tables::OK);
        EXPECT_EQ(tables::goto_record(program.SETUP.table, 1), tables::OK);
        EXPECT_EQ(tables::get_record(program.SETUP.table, row), tables::OK);
        EXPECT_EQ(tables::get_long(row, l.counter, &value), tables::OK);
        EXPECT_EQ(tables::close_record_buffer(row), tables::OK);
        return value;
    }
    void set_counter(const catalogue::LookupTable& l, int32_t value) {
        ASSERT_EQ(tables::goto_record(program.SETUP.table, 1), tables::OK);
        ASSERT_EQ(tables::get_record(program.SETUP.table, program.SETUP.record), tables::OK);
        ASSERT_EQ(tables::put_long(program.SETUP.record, l.counter, value), tables::OK);
        ASSERT_EQ(tables::update_record(program.SETUP.table, program.SETUP.record), tables::OK);
    }
    long entry_count(const catalogue::LookupTable& l) {
        long count = -1;
        EXPECT_EQ(tables::record_count(l.table, &count), tables::OK);
        return count;
    }

    catalogue::Program program;
    KeyDisplay display;

private:
    tk_test::TempDir dir_;
};

// A small entry window: a lookup field (Category unless told), then a plain
// text field, so that a lookup field that accepts its text moves the cursor on.
class LookupScreen : public LookupData {
protected:
    static constexpr int FIELD_ROW = 9;   // screen row of the lookup field
    static constexpr int FIELD_COL = 19;  // its first screen column
    static constexpr int NEXT_ROW = 11;   // screen row of the field after it

    // Runs one read of the window's fields; returns the key that ended it.
    int read_window(int kind = catalogue::KIND_CATEGORY) {
        const int width = program.lookups[kind].width;
        const int window = screen::define_window(2, 2, 14, 76);
        screen::set_attribute(0x1E);
        screen::window_border(screen::DOUBLE_FRAME, 0x1E);
        screen::keep_contents();
        screen::save_beneath();
        screen::activate_window(window);
        screen::field_attribute(0x3E);
        screen::text_field(6, 16, text);
        screen::field_width(width, width);
        catalogue::attach_lookup_routines(program, kind, text, &code);
        screen::text_field(8, 16, next);
        screen::field_width(10, 10);
        const int key = screen::read_fields();
        screen::deactivate_window(window);
        screen::close_window(window);
        return key;
    }

    // The lookup field's text as the screen shows it, without trailing blanks.
    static std::string field_text(const Picture& p) {
        std::string s = p.text(FIELD_ROW, FIELD_COL, 25);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    char text[41] = "";  // room for the widest kind, Publisher
    char next[11] = "";
    int32_t code = 0;
};

}  // namespace lookup_test
