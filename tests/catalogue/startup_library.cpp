#include "startup_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogue/rules/book_writer.h"
#include "support/pxlib_reader.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"

namespace tk_test {

namespace fs = std::filesystem;
namespace inst = tables::installation;

namespace {

void check(tables::ErrorCode e, const char* what) { ASSERT_EQ(e, tables::OK) << what << ": " << tables::error_text(e); }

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
    EXPECT_EQ(tables::exit_engine(), tables::OK);
}

void Library::change_settings(const std::function<void(inst::Settings&)>& change) {
    with_engine([&] {
        inst::SettingsTable table;
        inst::Settings settings;
        check(inst::prepare_settings_table(&table, &settings), "SETUP");
        change(settings);
        EXPECT_EQ(inst::put_settings(table.record, table.fields, settings), tables::OK);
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

void Library::add_lookup(const char* name, const char* description, int32_t code) {
    with_engine([&] {
        tables::TableHandle t;
        tables::RecordHandle r;
        check(tables::open_table(name, &t, 0, 0), name);
        check(tables::open_record_buffer(t, &r), "open_record_buffer");
        EXPECT_EQ(tables::put_alpha(r, 1, description), tables::OK);
        EXPECT_EQ(tables::put_long(r, 2, code), tables::OK);
        check(tables::insert_record(t, r), "insert_record");
    });
}

namespace {

template <std::size_t N>
void copy(char (&to)[N], const char* from) {
    std::snprintf(to, N, "%s", from);
}

// Inserts one row into the table, its buffer filled by `put`.
void insert_row(const char* table, const std::function<tables::ErrorCode(tables::RecordHandle)>& put) {
    tables::TableHandle t;
    tables::RecordHandle r;
    check(tables::open_table(table, &t, 0, 0), table);
    check(tables::open_record_buffer(t, &r), "open_record_buffer");
    check(put(r), "put");
    check(tables::insert_record(t, r), "insert_record");
}

}  // namespace

void Library::add_book(int32_t code, const char* title, int32_t category, const char* isbn, const char* comment) {
    catalogue::BookHeader b;
    copy(b.title, title);
    copy(b.isbn, isbn);
    copy(b.comment, comment);
    b.category = category;
    with_engine([&] { insert_row("BOOKHDR", [&](auto r) { return catalogue::put_book(r, code, b); }); });
}

void Library::add_edition(int32_t book, int32_t edition, int32_t publisher, int32_t cover, int32_t location,
                          const char* price, int32_t copies, const char* copyright) {
    catalogue::Edition e;
    e.edition = edition;
    e.publisher = publisher;
    e.cover = cover;
    e.location = location;
    copy(e.price, price);
    e.copies = copies;
    copy(e.copyright, copyright);
    with_engine([&] { insert_row("BOOKDET", [&](auto r) { return catalogue::put_edition(r, book, e); }); });
}

void Library::add_author(int32_t book, const char* last, const char* first) {
    catalogue::Author a;
    copy(a.last, last);
    copy(a.first, first);
    with_engine([&] { insert_row("BOOKAUTH", [&](auto r) { return catalogue::put_author(r, book, a); }); });
}

void Library::add_books(int32_t first, int count, int32_t category) {
    with_engine([&] {
        tables::TableHandle t;
        tables::RecordHandle r;
        check(tables::open_table("BOOKHDR", &t, 0, 0), "BOOKHDR");
        check(tables::open_record_buffer(t, &r), "open_record_buffer");
        check(tables::begin_changes(), "begin_changes");
        for (int32_t code = first; code < first + count; ++code) {
            catalogue::BookHeader b;
            copy(b.title, ("BOOK " + std::to_string(code)).c_str());
            b.category = category;
            check(catalogue::put_book(r, code, b), "put_book");
            check(tables::insert_record(t, r), "insert_record");
        }
        check(tables::commit_changes(), "commit_changes");
    });
}

std::vector<std::pair<std::string, std::string>> Library::printer_environment() const {
    return {{"TOMEKEEPER_LPT1", path("printer")}, {"TOMEKEEPER_PRINTER_OUTPUT", "raw"}};
}

std::string Library::printed() const {
    std::ifstream in(path("printer"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::vector<std::string>> Library::rows(const char* table) {
    const PxlibTable read = read_with_pxlib(path(std::string(table) + ".DB"));
    EXPECT_TRUE(read.ok) << table << ": " << read.error;
    return read.rows;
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
            EXPECT_EQ(tables::get_record(t, r), tables::OK);
            EXPECT_EQ(tables::get_alpha(r, 1, sizeof text, text), tables::OK);
            EXPECT_EQ(tables::get_long(r, 2, &code), tables::OK);
            rows.emplace_back(text, code);
        }
    });
    return rows;
}

void Library::unkey(const char* name) {
    with_engine([&] { check(tables::drop_key(name, 0), name); });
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

void Library::replace_table(const char* name, const std::vector<const char*>& fields,
                            const std::vector<const char*>& types) {
    remove_table(name);
    with_engine(
        [&] { check(tables::create_table(name, static_cast<int>(fields.size()), fields.data(), types.data()), name); });
}

std::unique_ptr<harness::Terminal> Library::start(std::vector<std::pair<std::string, std::string>> env,
                                                  bool to_main_menu, const std::string& shell_prelude) {
    harness::Options options;
    options.directory = dir_.path();
    options.env = printer_environment();
    for (auto& e : env) {
        auto same =
            std::find_if(options.env.begin(), options.env.end(), [&](const auto& set) { return set.first == e.first; });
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

// install, "1. Install Data Files", then "Exit to DOS" when it comes back to
// its menu. The exit code (1 when the installation stopped) and what it
// printed.
std::pair<int, std::string> run_installation(const std::string& directory) {
    harness::Options options;
    options.directory = directory;
    options.args = {"-"};
    harness::Terminal t(TK_BIN "/install", options);
    EXPECT_TRUE(t.wait_for("1. Install Data Files"));
    // The last table's keys are the installation's last step: once their
    // line has come and the menu's help is back, it is done; else it stops.
    t.watch_row(22);
    t.type("1");
    auto done = [&] {
        const auto& seen = t.row_history();
        return std::any_of(seen.begin(), seen.end(),
                           [](const std::string& row) {
                               return row.find("Creating Cover Type Index file...") != std::string::npos;
                           }) &&
               t.contains("Use the arrow keys to highlite");
    };
    EXPECT_TRUE(t.wait_until([&] { return !t.running() || done(); }, "the installation done or stopped"));
    if (t.running()) {
        t.type("4");
        EXPECT_TRUE(t.wait_for("Exit TKR"));
        t.type("1");
    }
    EXPECT_TRUE(t.wait_exit());
    return {t.exit_code(), t.printed_after_restore()};
}

void exit_to_dos(harness::Terminal& t) {
    t.press(harness::Key::Esc);
    ASSERT_TRUE(t.wait_for("Exit TKR"));
    t.type("1");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
}

}  // namespace tk_test
