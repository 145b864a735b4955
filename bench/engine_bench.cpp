// The table engine against SQLite on the catalogue's biggest tables: BOOKHDR
// with its title and category indexes and BOOKDET with its three indexes,
// loaded with the same rows. SQLite runs in-process with a rollback journal
// (journal_mode DELETE) and synchronous FULL, so that both make every single
// change durable before it returns. Prints one line per operation with both
// times, their ratio and the target.
//
// usage: engine_bench [--books N] [--editions M] [--repeat R] [--dir DIR]
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data_books.h"
#include "timing.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

// --- counting syncs ------------------------------------------------------------
// The executable's own fsync and fdatasync stand in front of the C library's
// for the engine (linked in statically) and for libsqlite3 (its references bind
// to the executable's definitions first), so both are counted alike.
namespace {
std::atomic<long> g_syncs{0};
template <typename F>
F real_function(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = real_function<int (*)(int)>("fsync");
    ++g_syncs;
    return real(fd);
}
extern "C" int fdatasync(int fd) {
    static const auto real = real_function<int (*)(int)>("fdatasync");
    ++g_syncs;
    return real(fd);
}

namespace {

namespace ct = tables::catalogue_tables;
using bench_data::BookRow;
using bench_data::EditionRow;
using bench_timing::Clock;
using bench_timing::median;
using bench_timing::ms_since;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "engine_bench: %s\n", what.c_str());
    std::exit(1);
}

void check(tables::ErrorCode e, const char* what) {
    if (e != tables::OK) die(std::string(what) + ": " + tables::error_text(e));
}

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Config {
    int books = 100000;
    int editions = 250000;
    int repeat = 100;       // durable changes of each kind, opens, scans / 10
    int searches = 20000;   // key and closest searches
    std::string dir;
};

// Time in ms per operation for both engines, the same logical work.
struct Line {
    std::string name;
    double ours = 0, sqlite = 0;
    std::string target;      // e.g. "<= 1.0"
    double limit = 0;        // ratio ours/SQLite that meets the target; 0: none
};

// --- our engine ------------------------------------------------------------------

class Ours {
public:
    explicit Ours(std::string dir) : dir_(std::move(dir)) {}

    void create_and_load(const std::vector<BookRow>& books, const std::vector<EditionRow>& eds) {
        check(tables::init_engine_at(dir_), "init_engine_at");
        for (const ct::TableDef* def : {&ct::BOOKHDR, &ct::BOOKDET}) {
            check(tables::create_table(def->name, def->field_count, def->names, def->types), "create_table");
            check(tables::installation::build_index(def->name, tables::KEY_PRIMARY, def->key_fields), "key");
            for (int i = 0; i < def->secondary_count; ++i)
                check(tables::installation::build_index(def->name, tables::KEY_SECONDARY_MAINTAINED,
                                                        def->secondary[i]),
                      "index");
        }
        open_handles();
        constexpr size_t group = 10000;
        for (size_t i = 0; i < books.size(); ++i) {
            if (i % group == 0) check(tables::begin_changes(), "begin_changes");
            put_book(books[i]);
            check(tables::insert_record(hdr_, rec_), "insert book");
            if (i % group == group - 1 || i + 1 == books.size()) check(tables::commit_changes(), "commit");
        }
        for (size_t i = 0; i < eds.size(); ++i) {
            if (i % group == 0) check(tables::begin_changes(), "begin_changes");
            const EditionRow& e = eds[i];
            tables::put_long(det_rec_, 1, e.bookcode);
            tables::put_long(det_rec_, 2, e.edition);
            tables::put_alpha(det_rec_, 3, e.copyright.c_str());
            tables::put_long(det_rec_, 4, e.pub);
            tables::put_long(det_rec_, 5, e.cov);
            tables::put_alpha(det_rec_, 6, e.price.c_str());
            tables::put_long(det_rec_, 7, e.loc);
            tables::put_long(det_rec_, 8, e.copies);
            check(tables::insert_record(det_, det_rec_), "insert edition");
            if (i % group == group - 1 || i + 1 == eds.size()) check(tables::commit_changes(), "commit");
        }
    }

    // Starts the engine afresh and opens BOOKHDR, up to its first row read.
    double time_open() {
        tables::exit_engine();
        const auto t0 = Clock::now();
        check(tables::init_engine_at(dir_), "init_engine_at");
        check(tables::open_table("BOOKHDR", &hdr_, 0, 0), "open BOOKHDR");
        check(tables::open_record_buffer(hdr_, &rec_), "record buffer");
        check(tables::get_record(hdr_, rec_), "get_record");
        const double ms = ms_since(t0);
        check(tables::open_table("BOOKHDR", &hdr_title_, 2, 0), "open BOOKHDR on TITLE");
        check(tables::open_table("BOOKDET", &det_, 0, 0), "open BOOKDET");
        check(tables::open_record_buffer(det_, &det_rec_), "record buffer");
        return ms;
    }

    void open_handles() {
        check(tables::open_table("BOOKHDR", &hdr_, 0, 0), "open BOOKHDR");
        check(tables::open_record_buffer(hdr_, &rec_), "record buffer");
        check(tables::open_table("BOOKHDR", &hdr_title_, 2, 0), "open BOOKHDR on TITLE");
        check(tables::open_table("BOOKDET", &det_, 0, 0), "open BOOKDET");
        check(tables::open_record_buffer(det_, &det_rec_), "record buffer");
    }

    void insert(const BookRow& b) {
        put_book(b);
        check(tables::insert_record(hdr_, rec_), "insert");
    }
    void update_title(int32_t code, const std::string& title) {
        find(code);
        check(tables::get_record(hdr_, rec_), "get_record");
        tables::put_alpha(rec_, 2, title.c_str());
        check(tables::update_record(hdr_, rec_), "update");
    }
    void remove(int32_t code) {
        find(code);
        check(tables::delete_record(hdr_), "delete");
    }
    // Reads the found row's title and category, as a screen would.
    int32_t key_search(int32_t code) {
        find(code);
        check(tables::get_record(hdr_, rec_), "get_record");
        return read_row();
    }
    int32_t closest_title(const std::string& prefix) {
        tables::put_alpha(rec_, 2, prefix.c_str());
        const tables::ErrorCode e = tables::search_key(hdr_title_, rec_, 1, tables::SEARCH_CLOSEST);
        if (e != tables::OK && e != tables::ERR_END_OF_TABLE && e != tables::ERR_RECORD_NOT_FOUND)
            check(e, "closest search");
        check(tables::get_record(hdr_title_, rec_), "get_record");
        return read_row();
    }
    long scan_by_title() {
        long n = 0;
        int64_t sum = 0;
        for (tables::ErrorCode e = tables::first_record(hdr_title_); e == tables::OK;
             e = tables::next_record(hdr_title_), ++n) {
            check(tables::get_record(hdr_title_, rec_), "get_record");
            sum += read_row();
        }
        return n + (sum & 0);
    }
    int editions_of(int32_t code) {
        tables::put_long(det_rec_, 1, code);
        int n = 0;
        for (tables::ErrorCode e = tables::search_key(det_, det_rec_, 1, tables::SEARCH_FIRST); e == tables::OK;
             e = tables::search_key(det_, det_rec_, 1, tables::SEARCH_NEXT)) {
            check(tables::get_record(det_, det_rec_), "get_record");
            ++n;
        }
        return n;
    }
    void close() { tables::exit_engine(); }

private:
    void find(int32_t code) {
        tables::put_long(rec_, 1, code);
        check(tables::search_key(hdr_, rec_, 1, tables::SEARCH_FIRST), "key search");
    }
    void put_book(const BookRow& b) {
        tables::put_long(rec_, 1, b.code);
        tables::put_alpha(rec_, 2, b.title.c_str());
        tables::put_alpha(rec_, 3, b.isbn.c_str());
        tables::put_long(rec_, 4, b.cat);
        tables::put_alpha(rec_, 5, b.comment.c_str());
    }
    int32_t read_row() {
        char title[51], isbn[26], comment[66];
        int32_t code = 0, cat = 0;
        tables::get_long(rec_, 1, &code);
        tables::get_alpha(rec_, 2, sizeof title, title);
        tables::get_alpha(rec_, 3, sizeof isbn, isbn);
        tables::get_long(rec_, 4, &cat);
        tables::get_alpha(rec_, 5, sizeof comment, comment);
        return code + cat + title[0];
    }

    std::string dir_;
    tables::TableHandle hdr_ = 0, hdr_title_ = 0, det_ = 0;
    tables::RecordHandle rec_ = 0, det_rec_ = 0;
};

// --- SQLite ------------------------------------------------------------------------

class Lite {
public:
    explicit Lite(std::string path) : path_(std::move(path)) {}
    ~Lite() { close(); }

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

    double time_open() {
        close();
        const auto t0 = Clock::now();
        open();
        prepare();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "SELECT * FROM bookhdr ORDER BY book_code LIMIT 1", -1, &s, nullptr);
        if (sqlite3_step(s) != SQLITE_ROW) die("sqlite: first row");
        sqlite3_finalize(s);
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
        exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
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
    sqlite3* db_ = nullptr;
    sqlite3_stmt *ins_ = nullptr, *upd_ = nullptr, *del_ = nullptr, *key_ = nullptr, *closest_ = nullptr,
                 *last_ = nullptr, *scan_ = nullptr, *eds_ = nullptr;
};

// --- the runs ------------------------------------------------------------------------

// Mean ms per call of f(i) for i in [0, n).
double per_call(int n, const std::function<void(int)>& f) {
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) f(i);
    return ms_since(t0) / n;
}

struct Syncs {
    double ours = 0, sqlite = 0;
};

void print(const Config& cfg, const std::vector<Line>& lines, const Syncs& syncs, double insert_small_ms,
           double insert_big_ms, double open_ms, double load_ours_s, double load_sqlite_s) {
    std::printf("\nTable engine against SQLite (journal DELETE, synchronous FULL)\n");
    std::printf("%d books in BOOKHDR, %d editions in BOOKDET; times are ms per operation\n\n", cfg.books,
                cfg.editions);
    std::printf("%-38s %12s %12s %12s  %-8s %s\n", "operation", "ours", "SQLite", "ours/SQLite", "target", "");
    std::printf("%s\n", std::string(92, '-').c_str());
    for (const Line& l : lines) {
        const double ratio = l.sqlite > 0 ? l.ours / l.sqlite : 0;
        const char* verdict = l.limit == 0 ? "" : ratio <= l.limit ? "met" : "MISSED";
        std::printf("%-38s %12.4f %12.4f %12.2f  %-8s %s\n", l.name.c_str(), l.ours, l.sqlite, ratio,
                    l.target.c_str(), verdict);
    }
    std::printf("%s\n", std::string(92, '-').c_str());
    std::printf("%-38s %12.2f %12.2f %12.2f  %-8s %s\n", "fsyncs per single insert", syncs.ours, syncs.sqlite,
                syncs.sqlite > 0 ? syncs.ours / syncs.sqlite : 0, "", "");
    std::printf("%-38s %12.2f %12.2f %12s\n", "bulk load of both tables (s)", load_ours_s, load_sqlite_s, "");
    std::printf("\n%-52s %10.4f ms\n",
                ("ours: single insert into " + std::to_string(std::min(1000, cfg.books)) + " rows").c_str(),
                insert_small_ms);
    std::printf("%-52s %10.4f ms\n", ("ours: single insert into " + std::to_string(cfg.books) + " rows").c_str(),
                insert_big_ms);
    const double growth = insert_small_ms > 0 ? insert_big_ms / insert_small_ms : 0;
    std::printf("%-52s %10.2f x    target <= 2.0  %s\n", "ratio", growth, growth <= 2.0 ? "met" : "MISSED");
    std::printf("%-52s %10.2f ms   target < 100   %s\n",
                ("ours: open of a " + std::to_string(cfg.books) + "-row table").c_str(), open_ms,
                open_ms < 100 ? "met" : "MISSED");
}

Config parse(int argc, char** argv) {
    Config cfg;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--books") cfg.books = std::atoi(argv[i + 1]);
        else if (a == "--editions") cfg.editions = std::atoi(argv[i + 1]);
        else if (a == "--repeat") cfg.repeat = std::atoi(argv[i + 1]);
        else if (a == "--searches") cfg.searches = std::atoi(argv[i + 1]);
        else if (a == "--dir") cfg.dir = argv[i + 1];
        else die("unknown option " + a);
    }
    if (cfg.books < 10 || cfg.repeat < 1 || cfg.searches < 1) die("too few books, repeats or searches");
    return cfg;
}

}  // namespace

int main(int argc, char** argv) {
    Config cfg = parse(argc, argv);
    namespace fs = std::filesystem;
    const bool own_dir = cfg.dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/tk-engine-bench-XXXXXX";
        if (!mkdtemp(tmpl)) die("mkdtemp");
        cfg.dir = tmpl;
    }
    const std::string ours_dir = cfg.dir + "/ours", small_dir = cfg.dir + "/ours-1000";
    const std::string lite_path = cfg.dir + "/sqlite.db";
    fs::create_directories(ours_dir);
    fs::create_directories(small_dir);
    fs::remove(lite_path);

    const std::vector<BookRow> books = bench_data::make_books(cfg.books, 1);
    const std::vector<EditionRow> eds = bench_data::make_editions(cfg.editions, cfg.books, 2);
    const int n = cfg.repeat;

    // The small table first: the engine serves one directory at a time.
    double insert_small_ms;
    {
        Ours small(small_dir);
        small.create_and_load(std::vector<BookRow>(books.begin(), books.begin() + std::min(1000, cfg.books)), {});
        std::vector<BookRow> extra = bench_data::make_books(n, 7);
        insert_small_ms = per_call(n, [&](int i) {
            extra[i].code = 1000000 + i;
            small.insert(extra[i]);
        });
        small.close();
    }

    Ours ours(ours_dir);
    Lite lite(lite_path);
    auto t0 = Clock::now();
    ours.create_and_load(books, eds);
    const double load_ours_s = ms_since(t0) / 1000;
    t0 = Clock::now();
    lite.create_and_load(books, eds);
    const double load_sqlite_s = ms_since(t0) / 1000;

    std::vector<Line> lines;
    auto both = [&](const std::string& name, const std::string& target, double limit, int calls,
                    const std::function<void(int)>& o, const std::function<void(int)>& s) {
        Line l{name, per_call(calls, o), per_call(calls, s), target, limit};
        lines.push_back(l);
        return l;
    };

    // Opens: the median of a few, both engines with a warm page cache.
    {
        std::vector<double> o, s;
        for (int i = 0; i < std::max(3, n / 10); ++i) {
            o.push_back(ours.time_open());
            s.push_back(lite.time_open());
        }
        lines.push_back({"open BOOKHDR, read first row", median(o), median(s), "", 0});
    }
    const double open_ms = lines.back().ours;

    // Durable single changes. New books get codes above the loaded ones; the
    // updated and deleted books are spread over the table.
    std::vector<BookRow> extra = bench_data::make_books(n, 9);
    for (int i = 0; i < n; ++i) extra[i].code = cfg.books + 1 + i;
    Syncs syncs;
    long before = g_syncs;
    const double insert_big_ms = per_call(n, [&](int i) { ours.insert(extra[i]); });
    syncs.ours = static_cast<double>(g_syncs - before) / n;
    before = g_syncs;
    const double insert_lite_ms = per_call(n, [&](int i) { lite.insert(extra[i]); });
    syncs.sqlite = static_cast<double>(g_syncs - before) / n;
    lines.push_back({"single insert (durable)", insert_big_ms, insert_lite_ms, "<= 1.5", 1.5});

    auto spread = [&](int i) { return static_cast<int32_t>(1 + mix(1000 + i) % cfg.books); };
    std::vector<int32_t> victims;
    for (int i = 0; victims.size() < static_cast<size_t>(n) && i < 100 * n; ++i) {
        const int32_t c = spread(i);
        if (std::find(victims.begin(), victims.end(), c) == victims.end()) victims.push_back(c);
    }
    both(
        "single update of the title (durable)", "<= 1.5", 1.5, n,
        [&](int i) { ours.update_title(victims[i], bench_data::make_title(5000000 + i)); },
        [&](int i) { lite.update_title(victims[i], bench_data::make_title(5000000 + i)); });
    both(
        "single delete (durable)", "<= 1.5", 1.5, n, [&](int i) { ours.remove(victims[i]); },
        [&](int i) { lite.remove(victims[i]); });

    // Reads. Codes of deleted books are skipped by both alike.
    std::vector<int32_t> codes;
    for (int i = 0; static_cast<int>(codes.size()) < cfg.searches; ++i) {
        const int32_t c = spread(7000000 + i);
        if (std::find(victims.begin(), victims.end(), c) == victims.end()) codes.push_back(c);
    }
    std::vector<std::string> prefixes;
    for (int i = 0; i < cfg.searches; ++i) {
        std::string t = bench_data::make_title(9000000 + i);
        t.resize(1 + mix(i) % std::min<size_t>(t.size(), 12));
        prefixes.push_back(t);
    }
    int64_t sink = 0;  // printed, so that no read is optimised away
    both(
        "key search on BOOK_CODE", "<= 1.0", 1.0, cfg.searches, [&](int i) { sink += ours.key_search(codes[i]); },
        [&](int i) { sink += lite.key_search(codes[i]); });
    both(
        "closest search on TITLE", "<= 1.0", 1.0, cfg.searches,
        [&](int i) { sink += ours.closest_title(prefixes[i]); },
        [&](int i) { sink += lite.closest_title(prefixes[i]); });
    both(
        "editions of one book (BOOKDET key)", "<= 1.0", 1.0, cfg.searches,
        [&](int i) { sink += ours.editions_of(codes[i]); }, [&](int i) { sink += lite.editions_of(codes[i]); });
    long scanned_ours = 0, scanned_lite = 0;
    both(
        "full scan in title order", "<= 1.0", 1.0, std::max(3, n / 20),
        [&](int) { scanned_ours = ours.scan_by_title(); }, [&](int) { scanned_lite = lite.scan_by_title(); });
    if (scanned_ours != scanned_lite)
        die("the scans disagree: " + std::to_string(scanned_ours) + " rows against " + std::to_string(scanned_lite));

    print(cfg, lines, syncs, insert_small_ms, insert_big_ms, open_ms, load_ours_s, load_sqlite_s);
    std::printf("(checksum of the rows read: %lld)\n", static_cast<long long>(sink));
    ours.close();
    lite.close();
    if (own_dir) fs::remove_all(cfg.dir);
    return 0;
}
