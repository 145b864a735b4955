#include "startup_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace tk_test {

namespace fs = std::filesystem;
namespace inst = tables::installation;

namespace {

void check(tables::ErrorCode e, const char* what) {
    ASSERT_EQ(e, tables::OK) << what << ": " << tables::error_text(e);
}

}  // namespace

Library::Library() {
    with_engine([] {
        inst::SettingsTable table;
        inst::Settings settings;
        check(inst::prepare_settings_table(&table, &settings), "SETUP");
        inst::InstallResult result = inst::install_data_files([](int) {});
        check(result.code, result.label.c_str());
    });
}

void Library::with_engine(const std::function<void()>& work) {
    check(tables::init_engine_at(dir_.path()), "init_engine_at");
    work();
    tables::exit_engine();
}

void Library::change_settings(const std::function<void(inst::Settings&)>& change) {
    with_engine([&] {
        inst::SettingsTable table;
        inst::Settings settings;
        check(inst::prepare_settings_table(&table, &settings), "SETUP");
        change(settings);
        inst::put_settings(table.record, table.fields, settings);
        check(tables::first_record(table.table), "first_record");
        check(tables::update_record(table.table, table.record), "update_record");
    });
}

inst::Settings Library::settings() {
    inst::Settings settings{};
    with_engine([&] {
        inst::SettingsTable table;
        check(inst::prepare_settings_table(&table, &settings), "SETUP");
    });
    return settings;
}

void Library::insert_rows(const char* table, int count,
                          const std::function<void(tables::RecordHandle record, int row)>& put) {
    with_engine([&] {
        tables::TableHandle t;
        tables::RecordHandle r;
        check(tables::open_table(table, &t, 0, 0), table);
        check(tables::open_record_buffer(t, &r), "open_record_buffer");
        check(tables::begin_changes(), "begin_changes");
        for (int row = 0; row < count; ++row) {
            put(r, row);
            check(tables::insert_record(t, r), "insert_record");
        }
        check(tables::commit_changes(), "commit_changes");
    });
}

void Library::add_lookup(const char* name, const char* description, int32_t code) {
    insert_rows(name, 1, [&](tables::RecordHandle r, int) {
        tables::put_alpha(r, 1, description);
        tables::put_long(r, 2, code);
    });
}

void Library::add_book(int32_t code, const char* title, int32_t category, const char* isbn) {
    insert_rows("BOOKHDR", 1, [&](tables::RecordHandle r, int) {
        tables::put_long(r, 1, code);
        tables::put_alpha(r, 2, title);
        tables::put_alpha(r, 3, isbn);
        tables::put_long(r, 4, category);
    });
}

void Library::add_books(int32_t first, int count, int32_t category) {
    insert_rows("BOOKHDR", count, [&](tables::RecordHandle r, int row) {
        tables::put_long(r, 1, first + row);
        tables::put_alpha(r, 2, ("BOOK " + std::to_string(first + row)).c_str());
        tables::put_long(r, 4, category);
    });
}

void Library::add_edition(int32_t book, int32_t edition, int32_t publisher, int32_t cover,
                          int32_t location, const char* price, int32_t copies) {
    insert_rows("BOOKDET", 1, [&](tables::RecordHandle r, int) {
        tables::put_long(r, 1, book);
        tables::put_long(r, 2, edition);
        tables::put_long(r, 4, publisher);
        tables::put_long(r, 5, cover);
        tables::put_alpha(r, 6, price);
        tables::put_long(r, 7, location);
        tables::put_long(r, 8, copies);
    });
}

void Library::add_author(int32_t book, const char* last, const char* first) {
    insert_rows("BOOKAUTH", 1, [&](tables::RecordHandle r, int) {
        tables::put_long(r, 1, book);
        tables::put_alpha(r, 2, last);
        tables::put_alpha(r, 3, first);
    });
}

std::string Library::printed() const {
    std::ifstream in(path("printer"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::pair<std::string, int32_t>> Library::lookups(const char* name) {
    std::vector<std::pair<std::string, int32_t>> rows;
    with_engine([&] {
        tables::TableHandle t;
        tables::RecordHandle r;
        check(tables::open_table(name, &t, 0, 0), name);
        check(tables::open_record_buffer(t, &r), "open_record_buffer");
        for (tables::ErrorCode e = tables::first_record(t); e == tables::OK; e = tables::next_record(t)) {
            char text[42] = {};
            int32_t code = 0;
            tables::get_record(t, r);
            tables::get_alpha(r, 1, sizeof text, text);
            tables::get_long(r, 2, &code);
            rows.emplace_back(text, code);
        }
    });
    return rows;
}

void Library::remove_table(const char* name) {
    const std::string prefix = std::string(name) + ".";
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        std::string file = entry.path().filename().string();
        std::string upper;
        for (char c : file) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.rfind(prefix, 0) == 0) fs::remove(entry.path());
    }
}

std::unique_ptr<harness::Terminal> Library::start(
    std::vector<std::pair<std::string, std::string>> env, bool to_main_menu,
    const std::string& shell_prelude) {
    harness::Options options;
    options.directory = dir_.path();
    options.env = {{"TOMEKEEPER_LPT1", path("printer")}};
    for (auto& e : env) {
        auto same = std::find_if(options.env.begin(), options.env.end(),
                                 [&](const auto& set) { return set.first == e.first; });
        if (same != options.env.end()) *same = std::move(e);
        else options.env.push_back(std::move(e));
    }
    std::string program = TK_BIN "/TKR";
    if (!shell_prelude.empty()) {
        options.args = {"-c", shell_prelude + " exec " + program};
        program = "/bin/sh";
    }
    auto t = std::make_unique<harness::Terminal>(program, options);
    if (to_main_menu) {
        EXPECT_TRUE(t->wait_for("Press Any Key To Continue"));
        t->type(" ");
        EXPECT_TRUE(t->wait_for("Main Menu"));
    }
    return t;
}

void exit_to_dos(harness::Terminal& t) {
    t.press(harness::Key::Esc);
    ASSERT_TRUE(t.wait_for("Exit TKR"));
    t.type("1");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

}  // namespace tk_test
