// The four reports on generated catalogues: 10,000 and 100,000 books by
// default, with 2.5 editions and 1.5 authors a book. Each report is timed in
// the real TKR, run in a pseudo-terminal with the standard printer pointed at
// a file, from the menu key to its closing form feed in that file; and, to
// tell the engine and the writer from the screen, its writer alone, printing
// to a file in this process. Prints one line per report and size, the cost
// per 1,000 books, and the growth from the smallest to the largest catalogue
// against the targets (under 2 s, linear).
//
// usage: report_bench [--books N[,N...]] [--repeat R] [--dir DIR] [--reports KEYS] [--tkr yes|no]
//   --reports 24 times Library Investment and Books by Author only; --tkr no
//   times the writers alone.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/reports/books_by_author.h"
#include "catalogue/reports/books_by_category.h"
#include "catalogue/reports/books_by_title.h"
#include "catalogue/reports/library_investment.h"
#include "catalogue/reports/report.h"
#include "catalogue/reports/report_sink.h"
#include "data_books.h"
#include "harness/terminal.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace {

namespace ct = tables::catalogue_tables;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double TARGET_MS = 2000;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "report_bench: %s\n", what.c_str());
    tables::exit_engine();
    std::exit(1);
}

void check(tables::ErrorCode e, const std::string& what) {
    if (e != tables::OK) die(what + ": " + tables::error_text(e));
}

struct Report {
    const char* key;  // its hot key in the Reports Menu
    const catalogue::ReportDefinition& definition;
};
const Report REPORTS[] = {
    {"1", catalogue::BOOKS_BY_TITLE},
    {"2", catalogue::LIBRARY_INVESTMENT},
    {"3", catalogue::BOOKS_BY_CATEGORY},
    {"4", catalogue::BOOKS_BY_AUTHOR},
};
constexpr int REPORT_COUNT = 4;

// Lookup entries with the codes the generator uses: 40 categories, 500
// publishers, 6 cover types, 30 locations.
struct LookupFill {
    const char* table;
    const char* stem;
    int count;
};
const LookupFill LOOKUPS[] = {
    {"CATLKP", "Category", 40}, {"PUBLKP", "Publisher", 500}, {"COVLKP", "Cover", 6}, {"LOCLKP", "Shelf", 30}};

void open_with_record(const char* name, tables::TableHandle* table, tables::RecordHandle* record) {
    check(tables::open_table(name, table, 0, 0), name);
    check(tables::open_record_buffer(*table, record), name);
}

// Rows inserted in groups of 10,000 changes, one journal each.
template <typename Rows, typename Put>
void load(const char* name, const Rows& rows, Put put) {
    tables::TableHandle t;
    tables::RecordHandle r;
    open_with_record(name, &t, &r);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 10000 == 0) check(tables::begin_changes(), "begin_changes");
        put(r, rows[i]);
        check(tables::insert_record(t, r), std::string("insert into ") + name);
        if (i % 10000 == 9999 || i + 1 == rows.size()) check(tables::commit_changes(), "commit_changes");
    }
    check(tables::close_table(t), name);
}

void make_catalogue(const std::string& dir, int books) {
    check(tables::init_engine_at(dir), "init_engine_at " + dir);
    tables::installation::SettingsTable settings;
    tables::installation::Settings values;
    check(tables::installation::prepare_settings_table(&settings, &values), "SETUP");
    const auto installed = tables::installation::install_data_files([](int) {});
    check(installed.code, installed.label);

    for (const LookupFill& l : LOOKUPS) {
        std::vector<int> codes(static_cast<std::size_t>(l.count));
        for (int i = 0; i < l.count; ++i) codes[static_cast<std::size_t>(i)] = i + 1;
        load(l.table, codes, [&](tables::RecordHandle r, int code) {
            char text[32];
            std::snprintf(text, sizeof text, "%s %03d", l.stem, code);
            tables::put_alpha(r, 1, text);
            tables::put_long(r, 2, code);
        });
    }
    load("BOOKHDR", bench_data::make_books(books, 1), [](tables::RecordHandle r, const bench_data::BookRow& b) {
        tables::put_long(r, 1, b.code);
        tables::put_alpha(r, 2, b.title.c_str());
        tables::put_alpha(r, 3, b.isbn.c_str());
        tables::put_long(r, 4, b.cat);
        tables::put_alpha(r, 5, b.comment.c_str());
    });
    load("BOOKDET", bench_data::make_editions(books * 5 / 2, books, 2),
         [](tables::RecordHandle r, const bench_data::EditionRow& e) {
             tables::put_long(r, 1, e.bookcode);
             tables::put_long(r, 2, e.edition);
             tables::put_alpha(r, 3, e.copyright.c_str());
             tables::put_long(r, 4, e.pub);
             tables::put_long(r, 5, e.cov);
             tables::put_alpha(r, 6, e.price.c_str());
             tables::put_long(r, 7, e.loc);
             tables::put_long(r, 8, e.copies);
         });
    load("BOOKAUTH", bench_data::make_authors(books * 3 / 2, books, 3),
         [](tables::RecordHandle r, const bench_data::AuthorRow& a) {
             tables::put_long(r, 1, a.bookcode);
             tables::put_alpha(r, 2, a.last.c_str());
             tables::put_alpha(r, 3, a.first.c_str());
         });
    check(tables::exit_engine(), "exit_engine");
}

tables::FieldHandle field(tables::TableHandle table, const char* name) {
    tables::FieldHandle f = 0;
    check(tables::field_handle(table, name, &f), name);
    return f;
}

// The catalogue's tables opened as TKR opens them.
catalogue::ReportTables open_report_tables() {
    catalogue::ReportTables t;
    open_with_record("BOOKHDR", &t.BOOKHDR, &t.bookhdr_record);
    t.bookhdr = {field(t.BOOKHDR, "BOOK_CODE"), field(t.BOOKHDR, "TITLE"), field(t.BOOKHDR, "ISBN"),
                 field(t.BOOKHDR, "CAT_CODE"), field(t.BOOKHDR, "COMMENT")};
    check(tables::open_table("BOOKHDR", &t.BOOKHDR_TITLE, t.bookhdr.TITLE, 0), "BOOKHDR by title");
    open_with_record("BOOKDET", &t.BOOKDET, &t.bookdet_record);
    t.bookdet = {field(t.BOOKDET, "BOOKCODE"), field(t.BOOKDET, "EDITION"),  field(t.BOOKDET, "COPYRIGHT"),
                 field(t.BOOKDET, "PUB_CODE"), field(t.BOOKDET, "COV_CODE"), field(t.BOOKDET, "COV_PRICE"),
                 field(t.BOOKDET, "LOC_CODE"), field(t.BOOKDET, "NUM_COPYS")};
    open_with_record("BOOKAUTH", &t.BOOKAUTH, &t.bookauth_record);
    t.bookauth = {field(t.BOOKAUTH, "BOOK_CODE"), field(t.BOOKAUTH, "AUTH_LAST"), field(t.BOOKAUTH, "AUTH_FRST")};
    for (auto [name, lookup] : {std::pair{"CATLKP", &t.CATLKP}, {"PUBLKP", &t.PUBLKP}, {"COVLKP", &t.COVLKP},
                                {"LOCLKP", &t.LOCLKP}}) {
        check(tables::open_table(name, &lookup->table, ct::LOOKUP_CODE_FIELD, 0), name);
        check(tables::open_record_buffer(lookup->table, &lookup->record), name);
    }
    return t;
}

class FileSink : public catalogue::ReportSink {
public:
    explicit FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) die("cannot write " + path);
    }
    ~FileSink() override { std::fclose(file_); }
    void write(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), file_); }

private:
    std::FILE* file_;
};

struct NoProgress : catalogue::ReportProgress {
    void message(const char*) override {}
    void start(long) override {}
    void step() override {}
};

bool chosen(const std::string& keys, const Report& report) { return keys.find(report.key) != std::string::npos; }

// Milliseconds of each chosen writer alone, the median of `repeat` runs; -1
// for a report not chosen.
std::vector<double> time_writers(const std::string& dir, int repeat, const std::string& keys) {
    check(tables::init_engine_at(dir), "init_engine_at " + dir);
    const catalogue::ReportTables t = open_report_tables();
    NoProgress progress;
    std::vector<double> ms;
    for (const Report& report : REPORTS) {
        ms.push_back(-1);
        if (!chosen(keys, report)) continue;
        std::vector<double> runs;
        for (int i = 0; i < repeat; ++i) {
            FileSink sink(dir + "/writer.out");
            const auto t0 = Clock::now();
            const catalogue::ReportStop stop =
                report.definition.print({t, "Benchmark Library", sink, progress, catalogue::local_time_now});
            runs.push_back(ms_since(t0));
            if (stop) die(stop.label + ": " + tables::error_text(stop.code));
        }
        ms.back() = median(runs);
    }
    check(tables::exit_engine(), "exit_engine");
    fs::remove(dir + "/writer.out");
    return ms;
}

bool ends_with_closing(const std::string& path, off_t before) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size <= before + 4) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char tail[4] = {};
    std::fseek(f, -4, SEEK_END);
    const bool read = std::fread(tail, 1, 4, f) == 4;
    std::fclose(f);
    return read && std::memcmp(tail, "\f \n\r", 4) == 0;
}

// Milliseconds from each chosen report's menu key to its closing form feed
// in TKR, the median of `repeat` runs; -1 for a report not chosen.
std::vector<double> time_in_tkr(const std::string& dir, int repeat, const std::string& keys) {
    const std::string printer = dir + "/printer";
    harness::Options options;
    options.directory = dir;
    options.env = {{"TOMEKEEPER_LPT1", printer}};
    harness::Terminal t(TK_BIN "/TKR", options);
    if (!t.wait_for("Press Any Key To Continue", -1, -1, harness::Timeout(60000))) die("no About box");
    t.type(" ");
    if (!t.wait_for("Main Menu", -1, -1, harness::Timeout(60000))) die("no main menu");
    t.type("2");
    if (!t.wait_for("Reports Menu")) die("no reports menu");

    std::vector<double> ms;
    for (const Report& report : REPORTS) {
        ms.push_back(-1);
        if (!chosen(keys, report)) continue;
        std::vector<double> runs;
        for (int i = 0; i < repeat; ++i) {
            ::truncate(printer.c_str(), 0);  // TKR appends
            const auto t0 = Clock::now();
            double elapsed = 0;
            t.type(report.key);
            if (!t.wait_until(
                    [&] {
                        if (!ends_with_closing(printer, 0)) return false;
                        elapsed = ms_since(t0);
                        return true;
                    },
                    "the closing form feed", harness::Timeout(600000)))
                die(std::string("report ") + report.key + " did not end");
            runs.push_back(elapsed);
            if (!t.wait_for("Use the arrow keys")) die("the report window did not go");
        }
        ms.back() = median(runs);
    }
    t.press(harness::Key::Esc);
    t.wait_gone("Reports Menu");
    t.press(harness::Key::Esc);
    t.wait_for("Exit TKR");
    t.type("1");
    t.wait_exit(harness::Timeout(60000));
    fs::remove(printer);
    return ms;
}

struct Config {
    std::vector<int> books{10000, 100000};
    int repeat = 3;
    std::string dir;
    std::string reports = "1234";  // the menu keys of the reports to time
    bool tkr = true;                // false: the writers alone
};

Config parse(int argc, char** argv) {
    Config c;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--books") {
            c.books.clear();
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                c.books.push_back(std::atoi(value.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else if (flag == "--repeat") {
            c.repeat = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--dir") {
            c.dir = value;
        } else if (flag == "--reports") {
            c.reports = value;
        } else if (flag == "--tkr") {
            c.tkr = value != "no";
        } else {
            die("usage: report_bench [--books N[,N...]] [--repeat R] [--dir DIR] [--reports KEYS] [--tkr yes|no]");
        }
    }
    std::sort(c.books.begin(), c.books.end());
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const Config cfg = parse(argc, argv);
    const std::string base =
        cfg.dir.empty() ? (fs::temp_directory_path() / ("report_bench." + std::to_string(getpid()))).string()
                        : cfg.dir;
    struct Result {
        int books;
        std::vector<double> tkr, writer;
        double load_s;
    };
    std::vector<Result> results;
    for (int books : cfg.books) {
        const std::string dir = base + "/" + std::to_string(books);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto t0 = Clock::now();
        make_catalogue(dir, books);
        const double load_s = ms_since(t0) / 1000;
        std::vector<double> tkr(REPORT_COUNT, -1);
        if (cfg.tkr) tkr = time_in_tkr(dir, cfg.repeat, cfg.reports);
        results.push_back({books, tkr, time_writers(dir, cfg.repeat, cfg.reports), load_s});
        fs::remove_all(dir);
    }
    if (cfg.dir.empty()) fs::remove_all(base);

    // The figure of a report: its time in TKR, or its writer's alone.
    auto figure = [&](const Result& r, int i) { return cfg.tkr ? r.tkr[i] : r.writer[i]; };
    std::printf("%-28s %9s %12s %12s %14s\n", "report", "books", "TKR (ms)", "writer (ms)", "ms/1000 books");
    for (const Result& r : results)
        for (int i = 0; i < REPORT_COUNT; ++i)
            if (r.writer[i] >= 0)
                std::printf("%-28s %9d %12.1f %12.1f %14.2f\n", REPORTS[i].definition.window_title, r.books,
                            r.tkr[i], r.writer[i], figure(r, i) * 1000 / r.books);
    for (const Result& r : results) std::printf("catalogue of %d books generated and loaded in %.1f s\n", r.books, r.load_s);
    if (results.size() >= 2) {
        const Result& small = results.front();
        const Result& large = results.back();
        const double size_ratio = static_cast<double>(large.books) / small.books;
        std::printf("\ngrowth %d -> %d books (x%.0f)%s; targets: under %.0f ms, growth about x%.0f\n", small.books,
                    large.books, size_ratio, cfg.tkr ? "" : " of the writers", TARGET_MS, size_ratio);
        for (int i = 0; i < REPORT_COUNT; ++i)
            if (small.writer[i] >= 0)
                std::printf("%-28s x%5.2f   %s\n", REPORTS[i].definition.window_title,
                            figure(large, i) / figure(small, i),
                            figure(large, i) < TARGET_MS ? "under target" : "OVER TARGET");
    }
    return 0;
}
