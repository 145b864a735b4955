// TKR and install as their user meets them, on generated catalogues of 1.5
// editions and one author a book, each figure beside the floor it is judged
// against, measured in the same run:
//  - TKR's start, from the key after the About box to the main menu, with
//    the data files in the page cache and dropped from it, against reading
//    every data file once (warm and cold alike);
//  - TKR's peak resident memory at the main menu, against the data files;
//  - a new lookup entry saved in the lookup editor, F10 to the redrawn
//    screen, against one append and sync of a small file on the same disk;
//  - "1. Install Data Files" of install on one catalogue (a copy: of
//    100,000 books when that size is run, else the largest),
//    timed in the program, and once more in this process with its syncs and
//    bytes written counted through the engine's file seam.
// The medians of the rounds are printed, and of TKR's warm start its lower
// quartile as well; the rounds run side by side, so that a figure and its
// floor see the same machine, and the sizes take their rounds in turn.
//
// usage: program_bench [--books 10000,100000,150000] [--rounds 5] [--dir DIR]
//   With --dir the catalogues are kept there and reused by later runs.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue_data.h"
#include "counting_file_system.h"
#include "disk.h"
#include "harness/terminal.h"
#include "tables/engine.h"
#include "tables/file_system.h"
#include "tables/installation.h"
#include "terminal_steps.h"
#include "timing.h"

namespace {

using bench_steps::die;
using bench_steps::wait;
using bench_steps::wait_text;
using bench_timing::Clock;
using bench_timing::median;
using bench_timing::ms_since;
using harness::Key;
namespace fs = std::filesystem;

constexpr uint64_t SEED = 8;
constexpr int LOOKUP_ROW = 10, LOOKUP_COL = 32, LOOKUP_WIDTH = 26;  // the Category editor's field

std::string prepare(const std::string& base, int books) {
    return bench_steps::prepare_catalogue(base, {books, books * 3 / 2, books}, SEED);
}

// The table and index files of a catalogue.
std::vector<std::string> data_files(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".DB" || ext == ".PX" || (ext.size() == 4 && (ext[1] == 'X' || ext[1] == 'Y')))
            out.push_back(e.path().string());
    }
    return out;
}

uint64_t bytes_of(const std::vector<std::string>& files) {
    uint64_t n = 0;
    for (const auto& f : files) n += fs::file_size(f);
    return n;
}

// Each file read whole into memory once (not zero-filled first), as the
// plainest reader of the catalogue would.
double read_all(const std::vector<std::string>& files) {
    const auto t0 = Clock::now();
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY);
        if (fd < 0) die("cannot open " + f);
        const size_t size = static_cast<size_t>(fs::file_size(f));
        std::unique_ptr<char[]> buffer(new char[size]);
        for (size_t at = 0; at < size;) {
            const ssize_t n = ::pread(fd, buffer.get() + at, size - at, static_cast<off_t>(at));
            if (n <= 0) die("cannot read " + f);
            at += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    return ms_since(t0);
}

// Peak resident memory of a running process, in KiB.
long peak_kib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Tkr {
    std::unique_ptr<harness::Terminal> t;
    double start_ms = 0;
};

Tkr start_tkr(const std::string& dir) {
    harness::Options options;
    options.directory = dir;
    options.env = {{"TOMEKEEPER_LPT1", "/dev/null"}};
    Tkr run;
    run.t = std::make_unique<harness::Terminal>(TK_BIN "/TKR", options);
    wait_text(*run.t, "Press Any Key To Continue");
    const auto t0 = Clock::now();
    run.t->type(" ");
    wait_text(*run.t, "Main Menu");
    run.start_ms = ms_since(t0);
    return run;
}

void exit_tkr(harness::Terminal& t) {
    t.press(Key::Esc);
    wait_text(t, "Exit TKR");
    t.type("1");
    if (!t.wait_exit(std::chrono::seconds(60)) || t.exit_code() != 0) die("TKR did not end well\n" + t.screen_text());
}

std::string lookup_field(harness::Terminal& t) { return t.text_at(LOOKUP_ROW, LOOKUP_COL, LOOKUP_WIDTH); }

using Figures = std::map<std::string, std::vector<double>>;

// Round `r` on one catalogue.
void measure_round(const std::string& dir, int r, Figures& out) {
    const std::vector<std::string> files = data_files(dir);
    const double data_mib = double(bytes_of(files)) / (1 << 20);
    out["data files (MiB)"].push_back(data_mib);
    out["read all, warm (ms)"].push_back(read_all(files));
    Tkr warm = start_tkr(dir);
    out["TKR start, warm (ms)"].push_back(warm.start_ms);
    out["TKR peak memory (MiB)"].push_back(double(peak_kib(warm.t->pid())) / 1024);
    // A new category, saved: F10 to the cleared field.
    warm.t->type("3");
    wait_text(*warm.t, "\u2524 Lookup Files \u251c");
    warm.t->type("1");
    wait_text(*warm.t, "Category:");
    for (int i = 0; i < 5; ++i) {
        warm.t->type("Bench Entry " + std::to_string(::getpid()) + " " + std::to_string(r * 5 + i));
        out["sync floor (ms)"].push_back(bench_disk::append_and_sync(dir));
        const auto t0 = Clock::now();
        warm.t->press(Key::F10);
        wait(
            *warm.t, [&] { return lookup_field(*warm.t).find_first_not_of(' ') == std::string::npos; },
            "the saved entry cleared");
        out["lookup entry save (ms)"].push_back(ms_since(t0));
    }
    warm.t->press(Key::Esc);
    wait(
        *warm.t, [&] { return !warm.t->contains("Category:"); }, "the editor closed");
    warm.t->press(Key::Esc);
    wait(
        *warm.t, [&] { return !warm.t->contains("\u2524 Lookup Files \u251c"); }, "the menu closed");
    exit_tkr(*warm.t);
    bench_disk::remove_floor_file(dir);

    bench_disk::drop_from_cache(files);
    out["read all, cold (ms)"].push_back(read_all(files));
    bench_disk::drop_from_cache(files);
    Tkr cold = start_tkr(dir);
    out["TKR start, cold (ms)"].push_back(cold.start_ms);
    exit_tkr(*cold.t);
}

void copy_catalogue(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const std::string& f : data_files(from)) fs::copy_file(f, to + "/" + fs::path(f).filename().string());
}

// "1. Install Data Files" in the program, from the key to its menu again.
double install_in_program(const std::string& dir) {
    harness::Options options;
    options.directory = dir;
    options.args = {"-"};
    harness::Terminal t(TK_BIN "/install", options);
    const std::string menu_help = "Use the arrow keys to highlite the desired option";
    wait_text(t, "1. Install Data Files");
    wait_text(t, menu_help);
    const auto t0 = Clock::now();
    t.type("1");
    wait(
        t, [&] { return !t.contains(menu_help); }, "the installation under way");
    wait_text(t, menu_help);
    const double ms = ms_since(t0);
    t.type("4");
    wait_text(t, "Exit TKR");
    t.type("1");
    if (!t.wait_exit(std::chrono::seconds(60)) || t.exit_code() != 0) die("install did not end well");
    return ms;
}

// The same step in this process, its file calls counted, and (in *end)
// those of the engine's end after it, which syncs the files.
bench_io::Counts install_counted(const std::string& dir, double* ms, bench_io::Counts* end) {
    bench_io::CountingFileSystem counting;
    tables::use_file_system(&counting);
    if (tables::init_engine_at(dir) != tables::OK) die("init_engine_at " + dir);
    tables::installation::SettingsTable st;
    tables::installation::Settings settings{};
    if (tables::installation::prepare_settings_table(&st, &settings) != tables::OK) die("SETUP");
    counting.reset();
    const auto t0 = Clock::now();
    const auto result = tables::installation::install_data_files([](int) {});
    *ms = ms_since(t0);
    const bench_io::Counts during = counting.counts();
    if (result.code != tables::OK) die("install_data_files: " + result.label + " " + tables::error_text(result.code));
    counting.reset();
    if (tables::exit_engine() != tables::OK) die("exit_engine");
    *end = counting.counts();
    tables::use_file_system(nullptr);
    return during;
}

}  // namespace

int main(int argc, char** argv) {
    const bench_steps::SizeRun run = bench_steps::parse_size_run(argc, argv, {10000, 100000, 150000}, 5);
    const std::vector<int>& sizes = run.sizes;
    const int rounds = run.rounds;
    const std::string& dir = run.dir;
    const bool keep = run.keep;

    // Round by round across the sizes, so that a ratio between two sizes
    // compares rounds that met the same load on a shared machine.
    std::vector<Figures> figures(sizes.size());
    std::vector<std::string> dirs;
    for (int n : sizes) dirs.push_back(prepare(dir, n));
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < sizes.size(); ++i) measure_round(dirs[i], r, figures[i]);

    std::printf("\nTKR on generated catalogues (1.5 editions and one author a book); medians of %d rounds\n\n", rounds);
    std::printf("%-28s", "books");
    for (int n : sizes) std::printf(" %12d", n);
    std::printf("\n%s\n", std::string(28 + 13 * sizes.size(), '-').c_str());
    const char* const rows[] = {"data files (MiB)",    "read all, warm (ms)",   "TKR start, warm (ms)",
                                "read all, cold (ms)", "TKR start, cold (ms)",  "TKR peak memory (MiB)",
                                "sync floor (ms)",     "lookup entry save (ms)"};
    for (const char* row : rows) {
        std::printf("%-28s", row);
        for (const Figures& f : figures) std::printf(" %12.2f", median(f.at(row)));
        std::printf("\n");
    }
    std::printf("%-28s", "TKR start, warm, quartile");
    for (const Figures& f : figures) std::printf(" %12.2f", bench_timing::lower_quartile(f.at("TKR start, warm (ms)")));
    std::printf("\n");
    auto ratio_row = [&](const char* name, const char* num, const char* den) {
        std::printf("%-28s", name);
        for (const Figures& f : figures) std::printf(" %11.2fx", median(f.at(num)) / median(f.at(den)));
        std::printf("\n");
    };
    ratio_row("start / read all, warm", "TKR start, warm (ms)", "read all, warm (ms)");
    ratio_row("start / read all, cold", "TKR start, cold (ms)", "read all, cold (ms)");
    ratio_row("peak memory / data files", "TKR peak memory (MiB)", "data files (MiB)");
    ratio_row("lookup save / sync floor", "lookup entry save (ms)", "sync floor (ms)");

    // The installation on a copy of one catalogue.
    const int install_books =
        std::count(sizes.begin(), sizes.end(), 100000) ? 100000 : *std::max_element(sizes.begin(), sizes.end());
    const std::string largest = dir + "/books-" + std::to_string(install_books);
    const std::string scratch = dir + "/install-scratch";
    std::vector<double> program_ms;
    for (int r = 0; r < std::min(rounds, 3); ++r) {
        copy_catalogue(largest, scratch);
        program_ms.push_back(install_in_program(scratch));
    }
    copy_catalogue(largest, scratch);
    double in_process_ms = 0;
    bench_io::Counts end;
    const bench_io::Counts counts = install_counted(scratch, &in_process_ms, &end);
    fs::remove_all(scratch);
    std::printf("\n\"1. Install Data Files\" at %d books: %.0f ms in install (median of %zu), %.0f ms in process\n",
                install_books, median(program_ms), program_ms.size(), in_process_ms);
    std::printf("  the step: %s\n  the engine's end after it: %s\n", counts.summary().c_str(), end.summary().c_str());
    if (!keep) fs::remove_all(dir);
    return 0;
}
