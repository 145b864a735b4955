// The four reports on generated catalogues: 10,000 and 100,000 books by
// default, with 2.5 editions and 1.5 authors a book. Each report is timed in
// the real TKR, run in a pseudo-terminal with the standard printer pointed at
// a file, from the menu key to its closing form feed in that file; to tell
// the engine and the writer from the screen, its writer alone, printing to a
// file in this process; and beside them SQLite's time for the same rows
// written to a file (bench/lite_reports.h), on a copy of the same tables.
// TKR's resident memory is read at the main menu, after each report once
// TKR has had its pause, and at its peak, against the data files. Prints one
// line per report and size, the cost per 1,000 books, and the growth from
// the smallest to the largest catalogue against the targets (under 2 s,
// linear, at or under SQLite's time).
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
#include <functional>
#include <string>
#include <vector>

#include "catalogue/reports/books_by_author.h"
#include "catalogue/reports/books_by_category.h"
#include "catalogue/reports/books_by_title.h"
#include "catalogue/reports/library_investment.h"
#include "catalogue/reports/report.h"
#include "catalogue/reports/report_sink.h"
#include "catalogue_data.h"
#include "harness/terminal.h"
#include "lite_reports.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "timing.h"

namespace {

namespace ct = tables::catalogue_tables;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double TARGET_MS = 2000;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "report_bench: %s\n", what.c_str());
    tables::unexamined(tables::exit_engine());  // the bench ends failed in any case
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

// The median milliseconds of `repeat` runs of each report whose key is among
// `keys` (-1 for the others); `run` times one run.
std::vector<double> time_each(const std::string& keys, int repeat, const std::function<double(const Report&)>& run) {
    std::vector<double> ms;
    for (const Report& report : REPORTS) {
        ms.push_back(-1);
        if (keys.find(report.key) == std::string::npos) continue;
        std::vector<double> runs;
        for (int i = 0; i < repeat; ++i) runs.push_back(run(report));
        ms.back() = median(runs);
    }
    return ms;
}

// Milliseconds of each chosen writer alone, the median of `repeat` runs; -1
// for a report not chosen.
std::vector<double> time_writers(const std::string& dir, int repeat, const std::string& keys,
                                 std::vector<double>* lite) {
    check(tables::init_engine_at(dir), "init_engine_at " + dir);
    const std::string lite_db = dir + "/lite.sqlite";
    bench_lite::copy_catalogue(lite_db);
    catalogue::ReportTables t;
    std::string failed;
    check(catalogue::open_report_tables(&t, &failed), failed);
    NoProgress progress;
    const std::vector<double> ms = time_each(keys, repeat, [&](const Report& report) {
        FileSink sink(dir + "/writer.out");
        const auto t0 = Clock::now();
        const catalogue::ReportStop stop =
            report.definition.print({t, "Benchmark Library", sink, progress, catalogue::local_time_now});
        const double elapsed = ms_since(t0);
        if (stop) die(stop.label + ": " + tables::error_text(stop.code));
        return elapsed;
    });
    check(tables::exit_engine(), "exit_engine");
    {
        bench_lite::Reports reports(lite_db);
        *lite = time_each(keys, repeat,
                          [&](const Report& report) { return reports.time(report.key, dir + "/writer.out"); });
    }
    fs::remove(lite_db);
    fs::remove(dir + "/writer.out");
    return ms;
}

bool ends_with_closing(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size < 4) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char tail[4] = {};
    std::fseek(f, -4, SEEK_END);
    const bool read = std::fread(tail, 1, 4, f) == 4;
    std::fclose(f);
    return read && std::memcmp(tail, "\f \n\r", 4) == 0;
}

// A figure of /proc/PID/status ("VmRSS:", "VmHWM:"), in MiB.
double status_mib(int pid, const char* field) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0) kib = std::atof(line + std::strlen(field));
    std::fclose(f);
    return kib / 1024;
}

struct Memory {
    double main_menu = 0, after_reports = 0, peak = 0;  // MiB
};

// Milliseconds from each chosen report's menu key to its closing form feed
// in TKR, the median of `repeat` runs; -1 for a report not chosen. *memory:
// TKR's at the main menu, the most it keeps after a report once it has had
// its pause (it checkpoints and gives memory back), and its peak.
std::vector<double> time_in_tkr(const std::string& dir, int repeat, const std::string& keys, Memory* memory) {
    const std::string printer = dir + "/printer";
    harness::Options options;
    options.directory = dir;
    // Raw: the writers' bytes, whose closing form feed line marks the end.
    options.env = {{"TOMEKEEPER_LPT1", printer}, {"TOMEKEEPER_PRINTER_OUTPUT", "raw"}};
    harness::Terminal t(TK_BIN "/TKR", options);
    if (!t.wait_for("Press Any Key To Continue", -1, -1, harness::Timeout(60000))) die("no About box");
    t.type(" ");
    if (!t.wait_for("Main Menu", -1, -1, harness::Timeout(60000))) die("no main menu");
    memory->main_menu = status_mib(t.pid(), "VmRSS:");
    t.type("2");
    if (!t.wait_for("Reports Menu")) die("no reports menu");

    const std::vector<double> ms = time_each(keys, repeat, [&](const Report& report) {
        ::truncate(printer.c_str(), 0);  // TKR appends
        const auto t0 = Clock::now();
        double elapsed = 0;
        t.type(report.key);
        if (!t.wait_until(
                [&] {
                    if (!ends_with_closing(printer)) return false;
                    elapsed = ms_since(t0);
                    return true;
                },
                "the closing form feed", harness::Timeout(600000)))
            die(std::string("report ") + report.key + " did not end");
        if (!t.wait_for("Use the arrow keys")) die("the report window did not go");
        ::usleep(2500 * 1000);  // past the pause after which TKR checkpoints
        memory->after_reports = std::max(memory->after_reports, status_mib(t.pid(), "VmRSS:"));
        return elapsed;
    });
    memory->peak = status_mib(t.pid(), "VmHWM:");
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
    bool tkr = true;               // false: the writers alone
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
        cfg.dir.empty() ? (fs::temp_directory_path() / ("report_bench." + std::to_string(getpid()))).string() : cfg.dir;
    struct Result {
        int books;
        std::vector<double> tkr, writer, lite;
        double load_s;
        Memory memory;
        double data_mib = 0;
    };
    std::vector<Result> results;
    for (int books : cfg.books) {
        const std::string dir = base + "/" + std::to_string(books);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto t0 = Clock::now();
        bench_data::write_catalogue(dir, {books, books * 5 / 2, books * 3 / 2}, 1);
        const double load_s = ms_since(t0) / 1000;
        double data_mib = 0;
        for (const auto& e : fs::directory_iterator(dir)) data_mib += double(fs::file_size(e.path())) / (1 << 20);
        std::vector<double> tkr(REPORT_COUNT, -1), lite;
        Memory memory;
        if (cfg.tkr) tkr = time_in_tkr(dir, cfg.repeat, cfg.reports, &memory);
        const std::vector<double> writer = time_writers(dir, cfg.repeat, cfg.reports, &lite);
        results.push_back({books, tkr, writer, lite, load_s, memory, data_mib});
        fs::remove_all(dir);
    }
    if (cfg.dir.empty()) fs::remove_all(base);

    // The figure of a report: its time in TKR, or its writer's alone.
    auto figure = [&](const Result& r, int i) { return cfg.tkr ? r.tkr[i] : r.writer[i]; };
    std::printf("%-28s %9s %10s %12s %12s %11s %11s %14s\n", "report", "books", "TKR (ms)", "writer (ms)",
                "SQLite (ms)", "TKR/SQLite", "writer/SQL", "ms/1000 books");
    for (const Result& r : results)
        for (int i = 0; i < REPORT_COUNT; ++i)
            if (r.writer[i] >= 0)
                std::printf("%-28s %9d %10.1f %12.1f %12.1f %10.2fx %10.2fx %14.2f\n",
                            REPORTS[i].definition.window_title, r.books, r.tkr[i], r.writer[i], r.lite[i],
                            r.tkr[i] / r.lite[i], r.writer[i] / r.lite[i], figure(r, i) * 1000 / r.books);
    if (cfg.tkr)
        for (const Result& r : results)
            std::printf("TKR memory at %d books: main menu %.1f MiB, after a report %.1f MiB, peak %.1f MiB; "
                        "data files %.1f MiB (peak %.2fx)\n",
                        r.books, r.memory.main_menu, r.memory.after_reports, r.memory.peak, r.data_mib,
                        r.memory.peak / r.data_mib);
    for (const Result& r : results)
        std::printf("catalogue of %d books generated and loaded in %.1f s\n", r.books, r.load_s);
    if (results.size() >= 2) {
        const Result& small = results.front();
        const Result& large = results.back();
        const double size_ratio = static_cast<double>(large.books) / small.books;
        std::printf("\ngrowth %d -> %d books (x%.0f)%s; targets: under %.0f ms, growth about x%.0f, at or under "
                    "SQLite's time\n",
                    small.books, large.books, size_ratio, cfg.tkr ? "" : " of the writers", TARGET_MS, size_ratio);
        for (int i = 0; i < REPORT_COUNT; ++i)
            if (small.writer[i] >= 0)
                std::printf("%-28s x%5.2f   %s\n", REPORTS[i].definition.window_title,
                            figure(large, i) / figure(small, i),
                            figure(large, i) < TARGET_MS ? "under target" : "OVER TARGET");
    }
    return 0;
}
