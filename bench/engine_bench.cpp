// The table engine against SQLite on the catalogue's biggest tables: BOOKHDR
// with its title and category indexes and BOOKDET with its three indexes,
// loaded with the same rows. SQLite runs in-process with synchronous=FULL,
// so that, like the engine, it makes every single change durable before it
// returns, in four configurations side by side: a rollback journal
// (journal_mode DELETE) and write-ahead logging (WAL), each with normal and
// with exclusive locking; the exclusive ones with a page cache that holds
// the whole file. Opens are timed with the files in the page cache and
// dropped from it; syncs are counted for every kind of change of both; the
// cost of one append and sync of a small file on the same disk is printed
// as the floor of any durable change. Prints one line per operation with
// the times and the ratio of ours to each configuration.
//
// usage: engine_bench [--books N] [--editions M] [--repeat R] [--searches S] [--dir DIR]
#include <dlfcn.h>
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
#include "disk.h"
#include "lite_tables.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"
#include "timing.h"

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
namespace fs = std::filesystem;
using bench_data::BookRow;
using bench_data::EditionRow;
using bench_lite_tables::Lite;
using bench_lite_tables::LITE_COUNT;
using bench_lite_tables::LITE_MODES;
using bench_lite_tables::LiteMode;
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
    int repeat = 100;      // durable changes of each kind, opens, scans / 10
    int searches = 20000;  // key and closest searches
    std::string dir;
};

// The files of a directory, or one file, out of the page cache.
void drop_from_cache(const std::string& path) {
    std::vector<std::string> files;
    if (fs::is_directory(path))
        for (const auto& e : fs::directory_iterator(path)) files.push_back(e.path().string());
    else files.push_back(path);
    bench_disk::drop_from_cache(files);
}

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
                check(tables::installation::build_index(def->name, tables::KEY_SECONDARY_MAINTAINED, def->secondary[i]),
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
            check(tables::put_long(det_rec_, 1, e.bookcode), "put");
            check(tables::put_long(det_rec_, 2, e.edition), "put");
            check(tables::put_alpha(det_rec_, 3, e.copyright.c_str()), "put");
            check(tables::put_long(det_rec_, 4, e.pub), "put");
            check(tables::put_long(det_rec_, 5, e.cov), "put");
            check(tables::put_alpha(det_rec_, 6, e.price.c_str()), "put");
            check(tables::put_long(det_rec_, 7, e.loc), "put");
            check(tables::put_long(det_rec_, 8, e.copies), "put");
            check(tables::insert_record(det_, det_rec_), "insert edition");
            if (i % group == group - 1 || i + 1 == eds.size()) check(tables::commit_changes(), "commit");
        }
    }

    // Starts the engine afresh and opens BOOKHDR, up to its first row read;
    // `cold`: with the files dropped from the page cache first.
    double time_open(bool cold) {
        check(tables::exit_engine(), "exit_engine");
        if (cold) drop_from_cache(dir_);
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
    // Starts afresh and reads BOOKHDR whole in title order: the first pass.
    double time_first_scan(long* rows) {
        check(tables::exit_engine(), "exit_engine");
        const auto t0 = Clock::now();
        check(tables::init_engine_at(dir_), "init_engine_at");
        check(tables::open_table("BOOKHDR", &hdr_title_, 2, 0), "open BOOKHDR on TITLE");
        check(tables::open_record_buffer(hdr_title_, &rec_), "record buffer");
        *rows = scan_by_title();
        const double ms = ms_since(t0);
        check(tables::open_table("BOOKHDR", &hdr_, 0, 0), "open BOOKHDR");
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
        check(tables::put_alpha(rec_, 2, title.c_str()), "put");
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
        check(tables::put_alpha(rec_, 2, prefix.c_str()), "put");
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
        check(tables::put_long(det_rec_, 1, code), "put");
        int n = 0;
        for (tables::ErrorCode e = tables::search_key(det_, det_rec_, 1, tables::SEARCH_FIRST); e == tables::OK;
             e = tables::search_key(det_, det_rec_, 1, tables::SEARCH_NEXT)) {
            check(tables::get_record(det_, det_rec_), "get_record");
            ++n;
        }
        return n;
    }
    void close() { check(tables::exit_engine(), "exit_engine"); }

private:
    void find(int32_t code) {
        check(tables::put_long(rec_, 1, code), "put");
        check(tables::search_key(hdr_, rec_, 1, tables::SEARCH_FIRST), "key search");
    }
    void put_book(const BookRow& b) {
        check(tables::put_long(rec_, 1, b.code), "put");
        check(tables::put_alpha(rec_, 2, b.title.c_str()), "put");
        check(tables::put_alpha(rec_, 3, b.isbn.c_str()), "put");
        check(tables::put_long(rec_, 4, b.cat), "put");
        check(tables::put_alpha(rec_, 5, b.comment.c_str()), "put");
    }
    int32_t read_row() {
        char title[51], isbn[26], comment[66];
        int32_t code = 0, cat = 0;
        check(tables::get_long(rec_, 1, &code), "get");
        check(tables::get_alpha(rec_, 2, sizeof title, title), "get");
        check(tables::get_alpha(rec_, 3, sizeof isbn, isbn), "get");
        check(tables::get_long(rec_, 4, &cat), "get");
        check(tables::get_alpha(rec_, 5, sizeof comment, comment), "get");
        return code + cat + title[0];
    }

    std::string dir_;
    tables::TableHandle hdr_ = 0, hdr_title_ = 0, det_ = 0;
    tables::RecordHandle rec_ = 0, det_rec_ = 0;
};

// --- the runs ------------------------------------------------------------------------

// One operation: ms per call (or a count) for ours and each SQLite mode.
struct Line {
    std::string name;
    double ours = 0;
    double lite[LITE_COUNT] = {};
    std::string target;  // what ours must be against the columns it is judged by
};

// Calls f(i) for i in [0, n); the mean ms per call, and the syncs per call.
struct Cost {
    double ms = 0, syncs = 0;
};
Cost per_call(int n, const std::function<void(int)>& f) {
    const long before = g_syncs;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) f(i);
    return {ms_since(t0) / n, static_cast<double>(g_syncs - before) / n};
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

void print(const Config& cfg, const std::vector<Line>& lines, double floor_ms, double load_ours_s,
           double load_sqlite_s) {
    std::printf("\nTable engine against SQLite (synchronous=FULL; \"excl\": locking_mode EXCLUSIVE and a page\n"
                "cache holding the whole file); %d books in BOOKHDR, %d editions in BOOKDET\n"
                "times are ms per operation; the ratio columns are ours / SQLite\n\n",
                cfg.books, cfg.editions);
    std::printf("%-38s %9s", "operation", "ours");
    for (const LiteMode& m : LITE_MODES) std::printf(" %11s", m.name);
    for (const LiteMode& m : LITE_MODES) std::printf(" %11s", (std::string("/") + m.name).c_str());
    std::printf("  target\n%s\n", std::string(38 + 10 + 12 * 2 * LITE_COUNT + 10, '-').c_str());
    for (const Line& l : lines) {
        std::printf("%-38s %9.4f", l.name.c_str(), l.ours);
        for (double v : l.lite) std::printf(" %11.4f", v);
        for (double v : l.lite) std::printf(" %10.2fx", v > 0 ? l.ours / v : 0);
        std::printf("  %s\n", l.target.c_str());
    }
    std::printf("\none append of 512 bytes and its sync on the same disk (the floor): %.4f ms\n", floor_ms);
    std::printf("bulk load of both tables: ours %.2f s, SQLite %.2f s\n", load_ours_s, load_sqlite_s);
}

}  // namespace

int main(int argc, char** argv) {
    Config cfg = parse(argc, argv);
    const bool own_dir = cfg.dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/tk-engine-bench-XXXXXX";
        if (!mkdtemp(tmpl)) die("mkdtemp");
        cfg.dir = tmpl;
    }
    const std::string ours_dir = cfg.dir + "/ours";
    fs::create_directories(ours_dir);

    const std::vector<BookRow> books = bench_data::make_books(cfg.books, 1);
    const std::vector<EditionRow> eds = bench_data::make_editions(cfg.editions, cfg.books, 2);
    const int n = cfg.repeat;

    Ours ours(ours_dir);
    std::vector<std::unique_ptr<Lite>> lites;
    for (const LiteMode& m : LITE_MODES) {
        const std::string path = cfg.dir + "/sqlite-" + std::string(m.journal) + (m.exclusive ? "-excl" : "") + ".db";
        fs::remove(path);
        lites.push_back(std::make_unique<Lite>(path, m));
    }
    auto t0 = Clock::now();
    ours.create_and_load(books, eds);
    const double load_ours_s = ms_since(t0) / 1000;
    t0 = Clock::now();
    lites[0]->create_and_load(books, eds);
    const double load_sqlite_s = ms_since(t0) / 1000;
    for (int k = 1; k < LITE_COUNT; ++k) lites[size_t(k)]->copy_of(*lites[0]);

    std::vector<Line> lines;
    // Every engine runs the same calls, one after the other, for each line.
    auto all = [&](const std::string& name, const std::string& target, int calls, const std::function<void(int)>& o,
                   const std::function<void(Lite&, int)>& s, Line* syncs = nullptr) {
        Line l{name, 0, {}, target};
        Cost c = per_call(calls, o);
        l.ours = c.ms;
        if (syncs) syncs->ours = c.syncs;
        for (int k = 0; k < LITE_COUNT; ++k) {
            Lite& lite = *lites[size_t(k)];
            c = per_call(calls, [&](int i) { s(lite, i); });
            l.lite[k] = c.ms;
            if (syncs) syncs->lite[k] = c.syncs;
        }
        lines.push_back(l);
        if (syncs) lines.push_back(*syncs);
    };

    // Opens: the medians of a few, warm and cold.
    for (bool cold : {false, true}) {
        Line l{cold ? "open BOOKHDR, first row (cold)" : "open BOOKHDR, first row (warm)", 0, {}, ""};
        std::vector<double> o;
        std::vector<std::vector<double>> s(LITE_COUNT);
        for (int i = 0; i < std::max(3, n / 10); ++i) {
            o.push_back(ours.time_open(cold));
            for (int k = 0; k < LITE_COUNT; ++k) s[size_t(k)].push_back(lites[size_t(k)]->time_open(cold));
        }
        l.ours = median(o);
        for (int k = 0; k < LITE_COUNT; ++k) l.lite[k] = median(s[size_t(k)]);
        lines.push_back(l);
    }

    // Durable single changes. New books get codes above the loaded ones; the
    // updated and deleted books are spread over the table.
    std::vector<BookRow> extra = bench_data::make_books(n, 9);
    for (int i = 0; i < n; ++i) extra[size_t(i)].code = cfg.books + 1 + i;
    auto spread = [&](int i) { return static_cast<int32_t>(1 + mix(1000 + i) % cfg.books); };
    std::vector<int32_t> victims;
    for (int i = 0; victims.size() < static_cast<size_t>(n) && i < 100 * n; ++i) {
        const int32_t c = spread(i);
        if (std::find(victims.begin(), victims.end(), c) == victims.end()) victims.push_back(c);
    }
    const char* durable = "<= 1.0 WAL, < 1.0 DELETE excl";
    Line syncs{"  syncs per change", 0, {}, "1, at most 2"};
    all(
        "single insert (durable)", durable, n, [&](int i) { ours.insert(extra[size_t(i)]); },
        [&](Lite& l, int i) { l.insert(extra[size_t(i)]); }, &syncs);
    all(
        "single update of the title (durable)", durable, n,
        [&](int i) { ours.update_title(victims[size_t(i)], bench_data::make_title(5000000 + i)); },
        [&](Lite& l, int i) { l.update_title(victims[size_t(i)], bench_data::make_title(5000000 + i)); }, &syncs);
    all(
        "single delete (durable)", durable, n, [&](int i) { ours.remove(victims[size_t(i)]); },
        [&](Lite& l, int i) { l.remove(victims[size_t(i)]); }, &syncs);

    // Reads. Codes of deleted books are skipped by all alike.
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
    all(
        "key search on BOOK_CODE", "<= 1.0", cfg.searches, [&](int i) { sink += ours.key_search(codes[size_t(i)]); },
        [&](Lite& l, int i) { sink += l.key_search(codes[size_t(i)]); });
    all(
        "closest search on TITLE", "<= 1.0", cfg.searches,
        [&](int i) { sink += ours.closest_title(prefixes[size_t(i)]); },
        [&](Lite& l, int i) { sink += l.closest_title(prefixes[size_t(i)]); });
    all(
        "editions of one book (BOOKDET key)", "<= 1.0", cfg.searches,
        [&](int i) { sink += ours.editions_of(codes[size_t(i)]); },
        [&](Lite& l, int i) { sink += l.editions_of(codes[size_t(i)]); });
    long scanned_ours = 0, scanned_lite = 0;
    {
        Line l{"full scan in title order, first pass", 0, {}, "< 1.0 excl"};
        std::vector<double> o;
        std::vector<std::vector<double>> s(LITE_COUNT);
        for (int i = 0; i < std::max(3, n / 20); ++i) {
            o.push_back(ours.time_first_scan(&scanned_ours));
            for (int k = 0; k < LITE_COUNT; ++k)
                s[size_t(k)].push_back(lites[size_t(k)]->time_first_scan(&scanned_lite));
        }
        l.ours = median(o);
        for (int k = 0; k < LITE_COUNT; ++k) l.lite[k] = median(s[size_t(k)]);
        lines.push_back(l);
    }
    if (scanned_ours != scanned_lite)
        die("the scans disagree: " + std::to_string(scanned_ours) + " rows against " + std::to_string(scanned_lite));
    all(
        "full scan in title order, later", "<= 1.0", std::max(3, n / 20),
        [&](int) { scanned_ours = ours.scan_by_title(); }, [&](Lite& l, int) { scanned_lite = l.scan_by_title(); });

    std::vector<double> floor;
    for (int i = 0; i < 21; ++i) floor.push_back(bench_disk::append_and_sync(cfg.dir));
    bench_disk::remove_floor_file(cfg.dir);

    print(cfg, lines, median(floor), load_ours_s, load_sqlite_s);
    std::printf("(checksum of the rows read: %lld)\n", static_cast<long long>(sink));
    ours.close();
    lites.clear();
    if (own_dir) fs::remove_all(cfg.dir);
    return 0;
}
