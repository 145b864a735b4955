// A data directory for end-to-end runs of install: a fresh temporary
// directory, the program started on it in the pseudo-terminal, and the tables
// read and written through the engine while the program is not running.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/terminal.h"
#include "support/temp_dir.h"
#include "tables/engine.h"

namespace setup_test {

// Screen places of the setup program.
inline constexpr int MENU_ITEM_ROW = 7;  // "1. Install Data Files" (main menu, inner row 1)
inline constexpr int MENU_ITEM_COL = 27;
inline constexpr int HELP_ROW_0 = 21;       // message window, inner rows 0 to 2
inline constexpr int EDITOR_FIELD_ROW = 6;  // the licensee field, inner row 1 of the editor
inline constexpr int EDITOR_FIELD_COL = 22;
// The licensee name of the built-in settings row, and of F5 in the editor.
inline constexpr const char* BUILT_IN_LICENSEE = "Unregistered Collector";
inline constexpr const char* MENU_HELP_0 = "Use the arrow keys to highlite the desired option, then press <ENTER>, or";

class DataDirectory {
public:
    const std::string& path() const { return dir_.path(); }
    bool has_file(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }

    // install on this directory; any argument skips the About box.
    std::unique_ptr<harness::Terminal> start(bool about_box = false) const {
        harness::Options options;
        options.directory = path();
        if (!about_box) options.args = {"-"};
        return std::make_unique<harness::Terminal>(TK_BIN "/install", std::move(options));
    }

    // Runs the engine on the directory for one piece of work.
    void with_engine(const std::function<void()>& work) const {
        ASSERT_EQ(tables::set_engine_defaults(43, 10, 20, 32, 20), tables::OK);
        ASSERT_EQ(tables::init_engine_at(path()), tables::OK);
        work();
        EXPECT_EQ(tables::exit_engine(), tables::OK);
    }

    // Every field of every row of the table, as text: N and S fields as their
    // numbers, A fields as their text, a blank field as "<blank>".
    std::vector<std::vector<std::string>> rows(const std::string& table) const {
        std::vector<std::vector<std::string>> out;
        with_engine([&] {
            tables::TableHandle t = 0;
            tables::RecordHandle r = 0;
            ASSERT_EQ(tables::open_table(table, &t, 0, 0), tables::OK) << table;
            ASSERT_EQ(tables::open_record_buffer(t, &r), tables::OK);
            int fields = 0;
            EXPECT_EQ(tables::field_count(t, &fields), tables::OK);
            long count = 0;
            EXPECT_EQ(tables::record_count(t, &count), tables::OK);
            for (long n = 1; n <= count; ++n) {
                EXPECT_EQ(tables::goto_record(t, n), tables::OK);
                EXPECT_EQ(tables::get_record(t, r), tables::OK);
                std::vector<std::string> row;
                for (int f = 1; f <= fields; ++f) row.push_back(field_text(t, r, f));
                out.push_back(std::move(row));
            }
        });
        return out;
    }

private:
    static std::string field_text(tables::TableHandle t, tables::RecordHandle r, int f) {
        bool blank = false;
        EXPECT_EQ(tables::is_blank(r, f, &blank), tables::OK);
        if (blank) return "<blank>";
        std::string type;
        EXPECT_EQ(tables::field_type(t, f, &type), tables::OK);
        if (type == "S") {
            int16_t v = 0;
            EXPECT_EQ(tables::get_short(r, f, &v), tables::OK);
            return std::to_string(v);
        }
        if (type == "N") {
            int32_t v = 0;
            EXPECT_EQ(tables::get_long(r, f, &v), tables::OK);
            return std::to_string(v);
        }
        char text[256] = {};
        EXPECT_EQ(tables::get_alpha(r, f, sizeof text, text), tables::OK);
        return text;
    }

    tk_test::TempDir dir_;
};

// The main menu is up with its help lines.
inline ::testing::AssertionResult at_main_menu(harness::Terminal& t) {
    if (auto r = t.wait_for("1. Install Data Files", MENU_ITEM_ROW, MENU_ITEM_COL); !r) return r;
    return t.wait_for(MENU_HELP_0, HELP_ROW_0);
}

// From the main menu: "4. Exit to DOS", then "1. Exit to DOS"; exit code 0.
inline ::testing::AssertionResult exit_to_dos(harness::Terminal& t) {
    t.type("4");
    if (auto r = t.wait_for("Exit TKR"); !r) return r;
    t.type("1");
    if (auto r = t.wait_exit(); !r) return r;
    if (t.exit_code() != 0) return ::testing::AssertionFailure() << "exit code " << t.exit_code();
    return ::testing::AssertionSuccess();
}

}  // namespace setup_test
