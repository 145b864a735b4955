// The search by any word, on generated catalogues of 2.5 editions and 1.5
// authors a book:
//  - in the real TKR in a pseudo-terminal, timed from the key to the redrawn
//    screen with TKR waiting for the next key: F4 on the book screen to the
//    search window (the first opening of the session reads the words of the
//    books), and each search from its Enter to the list: the first, later
//    ones, one that finds nothing (to its message), and the first after a
//    book and after an edition were saved;
//  - `tkr-tool find` as a whole command (the engine's start included), the
//    median of three runs.
// The medians and the slowest of the rounds are printed for each size, and
// the resident memory that the words of the books add to TKR.
//
// usage: search_bench [--books 10000,100000,150000] [--rounds R] [--dir DIR]
//   With --dir the catalogues are kept there and reused by later runs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/rules/book_search.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue_data.h"
#include "data_books.h"
#include "harness/terminal.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "terminal_steps.h"
#include "text/search_fold.h"
#include "timing.h"

namespace {

using bench_steps::die;
using bench_steps::timed;
using bench_steps::wait;
using bench_steps::wait_text;
using bench_timing::Clock;
using bench_timing::median;
using bench_timing::ms_since;
using harness::Key;
namespace fs = std::filesystem;

constexpr uint64_t SEED = 8;
constexpr int QUERY_ROW = 4;  // the search window's query and the number found
constexpr int EDITION_ROW = 8, EDITION_COL = 20;

std::string prepare(const std::string& base, int books) {
    return bench_steps::prepare_catalogue(base, {books, books * 5 / 2, books * 3 / 2}, SEED);
}

// What the search window shows for a query: the number of books found.
struct Query {
    std::string words;
    std::string found;  // "7670 books"; "" for none
};

// The queries, with what the search finds for them in the catalogue (asked
// of the search itself, before TKR holds the directory): words of titles,
// an accented author, an ISBN typed without hyphens, a location, a title
// word with a copyright, and one that finds nothing.
std::vector<Query> queries(const std::string& dir, int books) {
    const std::vector<bench_data::BookRow> rows = bench_data::make_books(books, SEED);
    std::string isbn = rows[rows.size() / 2].isbn;
    isbn.erase(std::remove(isbn.begin(), isbn.end(), '-'), isbn.end());
    std::vector<Query> out = {{"castle", ""},     {"bronte", ""},    {isbn, ""},   {"location 7", ""},
                              {"river 1950", ""}, {"golden sh", ""}, {"xyzzy", ""}};
    if (tables::init_engine_at(dir) != tables::OK) die(dir + ": cannot start the engine");
    catalogue::BookTables b;
    catalogue::LookupHandles l[4];
    auto open = [&](const char* name, tables::TableHandle* table, tables::RecordHandle* record) {
        if (tables::open_table(name, table, 0, 0) != tables::OK ||
            tables::open_record_buffer(*table, record) != tables::OK)
            die(std::string(name) + ": cannot open");
    };
    open("BOOKHDR", &b.bookhdr_by_code, &b.bookhdr_record);
    open("BOOKDET", &b.bookdet, &b.bookdet_record);
    open("BOOKAUTH", &b.bookauth, &b.bookauth_record);
    for (const auto& k : tables::catalogue_tables::LOOKUP_KINDS)
        open(k.table->name, &l[k.kind].table, &l[k.kind].record);
    catalogue::BookSearch search;
    for (Query& q : out) {
        std::vector<int32_t> codes;
        if (search.find(b, l, catalogue::query_words(text::fold_utf8(q.words)), &codes) != tables::OK)
            die("the search failed");
        if (!codes.empty()) q.found = std::to_string(codes.size()) + (codes.size() == 1 ? " book" : " books");
    }
    if (tables::exit_engine() != tables::OK) die("exit_engine failed");
    return out;
}

using Timings = std::map<std::string, std::vector<double>>;

// In the search window: the query typed over the last one, then Enter timed
// to the list of its books, or to "No book matches" (then answered).
double search(harness::Terminal& t, const Query& q) {
    t.press(Key::Home);
    t.press(Key::Delete, 60);
    t.type(q.words);
    wait(
        t, [&] { return t.text_at(QUERY_ROW, 11, static_cast<int>(q.words.size())) == q.words; }, "the query");
    if (q.found.empty()) {
        const double ms = timed(
            t, [&] { t.press(Key::Enter); }, [&] { return t.contains("No book matches"); }, "no match");
        t.type(" ");
        wait(
            t, [&] { return !t.contains("No book matches"); }, "the box gone");
        return ms;
    }
    return timed(
        t, [&] { t.press(Key::Enter); }, [&] { return t.row_text(QUERY_ROW).find(" " + q.found) != std::string::npos; },
        q.found);
}

// The program's resident memory now, in megabytes.
double resident_mb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// F4, timed to the window waiting for the query.
double open_search(harness::Terminal& t) {
    return timed(
        t, [&] { t.press(Key::F4); }, [&] { return t.contains("Search:"); }, "the search window");
}

void run_tkr(const std::string& dir, const std::vector<Query>& qs, int rounds, Timings& out) {
    harness::Options options;
    options.directory = dir;
    options.env = {{"TOMEKEEPER_LPT1", "/dev/null"}};
    harness::Terminal t(TK_BIN "/TKR", options);
    wait_text(t, "Press Any Key To Continue");
    t.type(" ");
    wait_text(t, "Main Menu");
    t.type("1");
    wait_text(t, "Book Title:");
    const double before = resident_mb(t.pid());
    out["TKR: F4, the first opening (reads the words)"].push_back(open_search(t));
    out["TKR: resident memory before it (MB)"].push_back(before);
    out["TKR: resident memory the words add (MB)"].push_back(resident_mb(t.pid()) - before);
    // The blocks read for the words are given back at the first idle
    // checkpoint (1.5 s without a key); the words stay.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    out["TKR: the same, after the idle checkpoint (MB)"].push_back(resident_mb(t.pid()) - before);
    out["TKR: first search"].push_back(search(t, qs[0]));
    // Each query follows another: Enter on the query whose list is shown
    // loads its book instead of searching.
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 1; i < qs.size(); ++i) {
            const Query& q = qs[i];
            out[q.found.empty() ? "TKR: search, no match" : "TKR: search"].push_back(search(t, q));
        }

    // The window shows the list of qs[0] at the start of each round.
    search(t, qs[0]);
    for (int r = 0; r < rounds; ++r) {
        // A book saved: its words are read again at the next search.
        t.press(Key::Enter);  // loads the first book
        wait(
            t, [&] { return !t.contains("Search:"); }, "the book screen");
        t.press(Key::F10);
        wait(
            t, [&] { return t.text_at(5, 19, 50).find_first_not_of(' ') == std::string::npos; }, "saved");
        out["TKR: F4, later openings"].push_back(open_search(t));
        out["TKR: search after a book was saved"].push_back(search(t, qs[0]));

        // An edition saved.
        t.press(Key::Enter);
        wait(
            t, [&] { return !t.contains("Search:"); }, "the book screen");
        t.press(Key::F2);
        wait_text(t, "Book Edition Information");
        t.press(Key::PgDn);
        wait(
            t, [&] { return t.text_at(EDITION_ROW, EDITION_COL, 5).find_first_not_of(' ') != std::string::npos; },
            "an edition");
        t.press(Key::F10);
        wait(
            t, [&] { return t.text_at(EDITION_ROW, EDITION_COL, 5).find_first_not_of(' ') == std::string::npos; },
            "the edition saved");
        t.press(Key::Esc);
        wait(
            t, [&] { return !t.contains("Book Edition Information"); }, "the book screen");
        t.press(Key::F9);
        out["TKR: F4, later openings"].push_back(open_search(t));
        out["TKR: search after an edition was saved"].push_back(search(t, qs[0]));
    }
    t.press(Key::Esc);
    wait(
        t, [&] { return !t.contains("Search:"); }, "the book screen");
    t.press(Key::Esc);
    wait(
        t, [&] { return !t.contains("Book Title:"); }, "the main menu");
    t.press(Key::Esc);
    wait_text(t, "Exit TKR");
    t.type("1");
    if (!t.wait_exit(std::chrono::seconds(60)) || t.exit_code() != 0) die("TKR did not end well\n" + t.screen_text());
}

// tkr-tool find as a whole command, the median of three runs.
double tool_find(const std::string& dir, const Query& q) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const std::string command = std::string(TK_BIN "/tkr-tool -C '") + dir + "' find " + q.words + " > /dev/null";
        const auto t0 = Clock::now();
        const int status = std::system(command.c_str());
        runs.push_back(ms_since(t0));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != (q.found.empty() ? 1 : 0)) die("tkr-tool find " + q.words);
    }
    return median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // what was done shows when a run is stopped
    const bench_steps::SizeRun run = bench_steps::parse_size_run(argc, argv, {10000, 100000, 150000}, 5);
    const std::vector<int>& sizes = run.sizes;
    const int rounds = run.rounds;
    const std::string& dir = run.dir;
    const bool keep = run.keep;

    std::map<int, Timings> results;
    for (int books : sizes) {
        const std::string at = prepare(dir, books);
        const std::vector<Query> qs = queries(at, books);
        Timings& r = results[books];
        run_tkr(at, qs, rounds, r);
        r["tkr-tool find (whole command)"].push_back(tool_find(at, qs[0]));
        r["tkr-tool find, no match"].push_back(tool_find(at, qs.back()));
        std::printf("%d books:", books);
        for (const Query& q : qs)
            std::printf("  \"%s\" %s", q.words.c_str(), q.found.empty() ? "none" : q.found.c_str());
        std::printf("\n");
    }
    if (!keep) fs::remove_all(dir);

    std::printf("\n%-42s", "ms (median / slowest)");
    for (int books : sizes) std::printf(" %20d", books);
    std::printf("\n");
    for (const auto& [name, ignored] : results.begin()->second) {
        std::printf("%-42s", name.c_str());
        for (int books : sizes) {
            const std::vector<double>& v = results[books][name];
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.1f / %.1f", median(v),
                          v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
            std::printf(" %20s", cell);
        }
        std::printf("\n");
    }
    return 0;
}
