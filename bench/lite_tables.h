// SQLite holding the catalogue's two biggest tables, BOOKHDR and BOOKDET,
// with the same keys and indexes as the engine's, in the modes that the
// engine benchmark (engine_bench.cpp) sets beside the engine: loaded,
// opened, scanned, searched and changed one durable change at a time.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data_books.h"
#include "disk.h"
#include "timing.h"

namespace bench_lite_tables {

namespace fs = std::filesystem;
using bench_data::BookRow;
using bench_data::EditionRow;
using bench_timing::Clock;
using bench_timing::ms_since;

[[noreturn]] inline void die(const std::string& what) {
    std::fprintf(stderr, "lite_tables: %s\n", what.c_str());
    std::exit(1);
}

// How SQLite is run: its journal, its locking, and whether its page cache
// holds the whole file.
struct LiteMode {
    const char* name;
    const char* journal;  // "DELETE" or "WAL"
    bool exclusive;
};
constexpr LiteMode LITE_MODES[] = {
    {"DELETE", "DELETE", false},
    {"DELETE excl", "DELETE", true},
    {"WAL", "WAL", false},
    {"WAL excl", "WAL", true},
};
constexpr int LITE_COUNT = 4;

class Lite {
public:
    Lite(std::string path, LiteMode mode) : path_(std::move(path)), mode_(mode) {}
    ~Lite() { close(); }
    const std::string& path() const { return path_; }

    void create_and_load(const std::vector<BookRow>& books, const std::vector<EditionRow>& eds) {
        open();
        exec("CREATE TABLE bookhdr(book_code INTEGER PRIMARY KEY, title TEXT, isbn TEXT, cat_code INTEGER,"
             " comment TEXT);"
             "CREATE INDEX bookhdr_title ON bookhdr(title);"
             "CREATE INDEX bookhdr_cat ON bookhdr(cat_code);"
             "CREATE TABLE bookdet(bookcode INTEGER, edition INTEGER, copyright TEXT, pub_code INTEGER,"
             " cov_code INTEGER, cov_price TEXT, loc_code INTEGER, num_copys INTEGER,"
             " PRIMARY KEY(bookcode, edition));"
             "CREATE INDEX bookdet_pub ON bookdet(pub_code);"
             "CREATE INDEX bookdet_cov ON bookdet(cov_code);"
             "CREATE INDEX bookdet_loc ON bookdet(loc_code);");
        prepare();
        exec("BEGIN");
        for (const BookRow& b : books) insert(b);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO bookdet VALUES(?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
        for (const EditionRow& e : eds) {
            sqlite3_bind_int(ins, 1, e.bookcode);
            sqlite3_bind_int(ins, 2, e.edition);
            sqlite3_bind_text(ins, 3, e.copyright.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 4, e.pub);
            sqlite3_bind_int(ins, 5, e.cov);
            sqlite3_bind_text(ins, 6, e.price.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 7, e.loc);
            sqlite3_bind_int(ins, 8, e.copies);
            step_done(ins);
        }
        sqlite3_finalize(ins);
        exec("COMMIT");
    }
    // The same database, for another mode: a copy of the file, with no
    // journal or log beside it.
    void copy_of(const Lite& loaded) {
        close();
        fs::copy_file(loaded.path(), path_, fs::copy_options::overwrite_existing);
        open();
        prepare();
    }

    // Opens afresh, up to the first row read; `cold`: the file dropped from
    // the page cache first.
    double time_open(bool cold) {
        close();
        if (cold) bench_disk::drop_from_cache({path_});
        const auto t0 = Clock::now();
        open();
        prepare();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "SELECT * FROM bookhdr ORDER BY book_code LIMIT 1", -1, &s, nullptr);
        if (sqlite3_step(s) != SQLITE_ROW) die("sqlite: first row");
        sqlite3_finalize(s);
        return ms_since(t0);
    }
    double time_first_scan(long* rows) {
        close();
        const auto t0 = Clock::now();
        open();
        prepare();
        *rows = scan_by_title();
        return ms_since(t0);
    }

    void insert(const BookRow& b) {
        sqlite3_bind_int(ins_, 1, b.code);
        sqlite3_bind_text(ins_, 2, b.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins_, 3, b.isbn.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins_, 4, b.cat);
        if (b.comment.empty()) sqlite3_bind_null(ins_, 5);
        else sqlite3_bind_text(ins_, 5, b.comment.c_str(), -1, SQLITE_TRANSIENT);
        step_done(ins_);
    }
    void update_title(int32_t code, const std::string& title) {
        sqlite3_bind_text(upd_, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(upd_, 2, code);
        step_done(upd_);
    }
    void remove(int32_t code) {
        sqlite3_bind_int(del_, 1, code);
        step_done(del_);
    }
    int32_t key_search(int32_t code) {
        sqlite3_bind_int(key_, 1, code);
        return read_one(key_);
    }
    int32_t closest_title(const std::string& prefix) {
        sqlite3_bind_text(closest_, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        int32_t v = read_one(closest_);
        if (v == -1) {  // nothing greater: the last row, as our closest search gives
            v = read_one(last_);
        }
        return v;
    }
    long scan_by_title() {
        long n = 0;
        int64_t sum = 0;
        while (sqlite3_step(scan_) == SQLITE_ROW) {
            sum += row_value(scan_);
            ++n;
        }
        sqlite3_reset(scan_);
        return n + (sum & 0);
    }
    int editions_of(int32_t code) {
        sqlite3_bind_int(eds_, 1, code);
        int n = 0;
        while (sqlite3_step(eds_) == SQLITE_ROW) ++n;
        sqlite3_reset(eds_);
        return n;
    }
    void close() {
        for (sqlite3_stmt** s : {&ins_, &upd_, &del_, &key_, &closest_, &last_, &scan_, &eds_}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    void open() {
        if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) die("sqlite3_open");
        const std::string journal = std::string("PRAGMA journal_mode=") + mode_.journal + ";";
        exec(journal.c_str());
        exec("PRAGMA synchronous=FULL;");
        if (mode_.exclusive) {
            // The page cache holds the whole file (and room to grow): in KiB.
            const long kib = static_cast<long>(fs::file_size(path_) / 1024) * 2 + 16384;
            exec(("PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-" + std::to_string(kib) + ";").c_str());
        }
    }
    void prepare() {
        auto p = [this](const char* sql, sqlite3_stmt** s) {
            if (sqlite3_prepare_v2(db_, sql, -1, s, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db_));
        };
        p("INSERT INTO bookhdr VALUES(?,?,?,?,?)", &ins_);
        p("UPDATE bookhdr SET title=? WHERE book_code=?", &upd_);
        p("DELETE FROM bookhdr WHERE book_code=?", &del_);
        p("SELECT * FROM bookhdr WHERE book_code=?", &key_);
        p("SELECT * FROM bookhdr WHERE title>=? ORDER BY title, book_code LIMIT 1", &closest_);
        p("SELECT * FROM bookhdr ORDER BY title DESC, book_code DESC LIMIT 1", &last_);
        p("SELECT * FROM bookhdr ORDER BY title, book_code", &scan_);
        p("SELECT * FROM bookdet WHERE bookcode=? ORDER BY edition", &eds_);
    }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) die(std::string("sqlite: ") + err);
    }
    void step_done(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) die(std::string("sqlite step: ") + sqlite3_errmsg(db_));
        sqlite3_reset(s);
    }
    static int32_t row_value(sqlite3_stmt* s) {
        const unsigned char* title = sqlite3_column_text(s, 1);
        sqlite3_column_text(s, 2);
        sqlite3_column_text(s, 4);
        return sqlite3_column_int(s, 0) + sqlite3_column_int(s, 3) + (title ? title[0] : 0);
    }
    int32_t read_one(sqlite3_stmt* s) {
        int32_t v = -1;
        if (sqlite3_step(s) == SQLITE_ROW) v = row_value(s);
        sqlite3_reset(s);
        return v;
    }

    std::string path_;
    LiteMode mode_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt *ins_ = nullptr, *upd_ = nullptr, *del_ = nullptr, *key_ = nullptr, *closest_ = nullptr,
                 *last_ = nullptr, *scan_ = nullptr, *eds_ = nullptr;
};

}  // namespace bench_lite_tables
