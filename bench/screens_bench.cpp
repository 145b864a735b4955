// The book, edition and author screens of the real TKR in a pseudo-terminal,
// on generated catalogues of two sizes: each operation timed from the key
// that starts it to the redrawn screen with TKR waiting for the next key
// (the durable write of a save or delete included). Prints the median and the
// slowest of the rounds for each size and the ratio of the large to the small;
// then, for the large catalogue, each save against its floor: the same change
// made by the book writer in this process (a new book, the rewrite of one)
// plus one redraw of the screen (a page to the next book, which writes
// nothing).
//
// usage: screens_bench [--books N] [--small M] [--rounds R] [--dir DIR]
//   N books (2.5 N editions, 1.5 N authors), default 100000; M the small
//   catalogue, default 1000. With --dir the catalogues are kept there and
//   reused by later runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "catalogue/rules/book_writer.h"
#include "catalogue_data.h"
#include "counting_file_system.h"
#include "data_books.h"
#include "harness/terminal.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "terminal_steps.h"

namespace {

using bench_steps::die;
using bench_steps::timed;
using bench_steps::wait;
using bench_steps::wait_text;
using harness::Key;
namespace fs = std::filesystem;

constexpr uint64_t SEED = 8;

struct Place {
    int row, col, width;
};
constexpr Place TITLE{5, 19, 50}, ISBN{7, 19, 25};
constexpr Place EDITION{8, 20, 5}, COPYRIGHT{8, 49, 8};
constexpr Place LAST_NAME{11, 22, 30};

std::string shown(harness::Terminal& t, const Place& p) { return t.text_at(p.row, p.col, p.width); }
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

using Timings = std::map<std::string, std::vector<double>>;

struct Catalogue {
    std::vector<bench_data::BookRow> books;
    std::vector<bench_data::EditionRow> editions;
};

// The nth book with at least three editions and two authors (the generated
// authors go two a book to the first books), whose title no other book has.
int32_t book_to_edit(const Catalogue& c, size_t nth) {
    std::map<int32_t, int> editions;
    for (const auto& e : c.editions) ++editions[e.bookcode];
    std::map<std::string, int> titles;
    for (const auto& b : c.books) ++titles[b.title];
    const int32_t with_authors = static_cast<int32_t>(c.books.size() * 3 / 4);
    for (const auto& [book, count] : editions)
        if (count >= 3 && book <= with_authors && titles[c.books[static_cast<size_t>(book) - 1].title] == 1 &&
            nth-- == 0)
            return book;
    die("no book with three editions and two authors");
}

// Loads the book by its whole title, on the empty book screen.
void find_book(harness::Terminal& t, const std::string& title) {
    t.type(title);
    t.press(Key::F5);
    wait(
        t, [&] { return !blank(shown(t, ISBN)); }, "the book " + title);
}

void clear_books(harness::Terminal& t) {
    t.press(Key::F9);
    wait(
        t, [&] { return blank(shown(t, TITLE)) && blank(shown(t, ISBN)); }, "an empty book screen");
}

void run_size(const std::string& dir, const Catalogue& c, int rounds, Timings& out) {
    harness::Options options;
    options.directory = dir;
    options.env = {{"TOMEKEEPER_LPT1", "/dev/null"}};
    harness::Terminal t(TK_BIN "/TKR", options);
    wait_text(t, "Press Any Key To Continue");
    t.type(" ");
    wait_text(t, "Main Menu");
    t.type("1");
    wait_text(t, "Enter/Edit Books");

    const size_t step = std::max<size_t>(1, c.books.size() / static_cast<size_t>(rounds + 1));
    for (int r = 0; r < rounds; ++r) {
        const std::string title = bench_data::stored_title(c.books[(static_cast<size_t>(r) + 1) * step].title);
        // Find by the first letters: the ISBN of the found book appears.
        t.type(title.substr(0, std::min<size_t>(title.size(), 9)));
        out["book: Find"].push_back(timed(
            t, [&] { t.press(Key::F5); }, [&] { return !blank(shown(t, ISBN)); }, "Find"));
        for (Key key : {Key::PgDn, Key::PgUp}) {
            const std::string before = shown(t, TITLE) + shown(t, ISBN);
            out[key == Key::PgDn ? "book: PgDn" : "book: PgUp"].push_back(timed(
                t, [&] { t.press(key); }, [&] { return shown(t, TITLE) + shown(t, ISBN) != before; }, "paging"));
        }
        // The found book with the last letter of its title changed, so that
        // the save writes a change.
        const std::string now = shown(t, TITLE);
        const char last = now[now.find_last_not_of(' ')];
        t.press(Key::End);
        t.press(Key::Backspace);
        t.type(last == 'Q' ? "Z" : "Q");
        out["book: Save (rewrite)"].push_back(timed(
            t, [&] { t.press(Key::F10); }, [&] { return blank(shown(t, ISBN)); }, "Save"));
        // A new book: F10 to its author screen.
        t.type("BENCH BOOK " + std::to_string(r));
        t.press(Key::Tab);
        t.type("0-00-000000-0");
        out["book: Save (new)"].push_back(timed(
            t, [&] { t.press(Key::F10); }, [&] { return t.contains("Book Author Information"); }, "new"));
        t.press(Key::Esc);
        wait_text(t, "Book Edition Information");
        t.press(Key::Esc);
        wait(
            t, [&] { return !t.contains("Book Edition Information"); }, "the book screen");
        // Delete: from the answer to the empty screen.
        find_book(t, "BENCH BOOK " + std::to_string(r));
        t.press(Key::F6);
        wait_text(t, "Yes or No?");
        out["book: Delete with its rows"].push_back(timed(
            t, [&] { t.type("y"); }, [&] { return blank(shown(t, ISBN)) && !t.contains("Yes or No?"); }, "Delete"));
    }

    for (int r = 0; r < rounds; ++r) {
        const int32_t book = book_to_edit(c, static_cast<size_t>(r));
        clear_books(t);
        find_book(t, bench_data::stored_title(c.books[static_cast<size_t>(book) - 1].title));
        t.press(Key::F2);
        wait_text(t, "Book Edition Information");
        for (Key key : {Key::PgDn, Key::PgUp}) {
            const std::string before = shown(t, EDITION);
            out[key == Key::PgDn ? "edition: PgDn" : "edition: PgUp"].push_back(timed(
                t, [&] { t.press(key); }, [&] { return shown(t, EDITION) != before; }, "edition paging"));
        }
        const std::string number = shown(t, EDITION);
        out["edition: Save (rewrite)"].push_back(timed(
            t, [&] { t.press(Key::F10); }, [&] { return blank(shown(t, EDITION)); }, "edition save"));
        t.type(number.substr(0, number.find(' ')));
        out["edition: Find"].push_back(timed(
            t, [&] { t.press(Key::F5); }, [&] { return !blank(shown(t, COPYRIGHT)); }, "edition find"));
        t.press(Key::Esc);
        wait(
            t, [&] { return blank(shown(t, EDITION)); }, "cleared");
        t.press(Key::Esc);
        wait(
            t, [&] { return !t.contains("Book Edition Information"); }, "the book screen");

        t.press(Key::F3);
        wait_text(t, "Book Author Information");
        const std::string first = shown(t, LAST_NAME) + t.text_at(9, 22, 30);
        out["author: PgDn"].push_back(timed(
            t, [&] { t.press(Key::PgDn); }, [&] { return shown(t, LAST_NAME) + t.text_at(9, 22, 30) != first; },
            "author paging"));
        out["author: PgUp"].push_back(timed(
            t, [&] { t.press(Key::PgUp); }, [&] { return shown(t, LAST_NAME) + t.text_at(9, 22, 30) == first; },
            "author first"));
        const std::string last = shown(t, LAST_NAME), given = t.text_at(9, 22, 30);
        out["author: Save (rewrite)"].push_back(timed(
            t, [&] { t.press(Key::F10); }, [&] { return blank(shown(t, LAST_NAME)); }, "author save"));
        t.send(given.substr(0, given.find_last_not_of(' ') + 1));
        t.press(Key::Tab);
        t.send(last.substr(0, last.find_last_not_of(' ') + 1));
        out["author: Find"].push_back(timed(
            t, [&] { t.press(Key::F5); }, [&] { return !blank(shown(t, LAST_NAME)) && t.cursor_row() == 9; },
            "author find"));
        t.press(Key::Esc);
        wait(
            t, [&] { return blank(shown(t, LAST_NAME)); }, "cleared");
        t.press(Key::Esc);
        wait(
            t, [&] { return !t.contains("Book Author Information"); }, "the book screen");
    }
}

// The book writer's changes in this process, ms each: `rounds` new books and
// as many rewrites of a book under a new title, each its own durable change,
// as the screens make them; and the bytes each writes, to the log (the engine's own files)
// and to the table files, under "<name> log bytes" and "<name> table bytes".
std::map<std::string, std::vector<double>> writer_changes(const std::string& dir, int rounds) {
    namespace ct = tables::catalogue_tables;
    auto check = [](tables::ErrorCode e, const char* what) {
        if (e != tables::OK) die(std::string(what) + ": " + tables::error_text(e));
    };
    bench_io::CountingFileSystem counting;
    tables::use_file_system(&counting);
    check(tables::init_engine_at(dir), "init_engine_at");
    catalogue::BookTables t;
    tables::TableHandle setup = 0;
    tables::RecordHandle settings = 0;
    check(tables::open_table("BOOKHDR", &t.bookhdr, ct::BOOKHDR_TITLE, 0), "BOOKHDR");
    check(tables::open_table("BOOKHDR", &t.bookhdr_by_code, 0, 0), "BOOKHDR");
    check(tables::open_record_buffer(t.bookhdr, &t.bookhdr_record), "BOOKHDR");
    check(tables::open_table("BOOKDET", &t.bookdet, 0, 0), "BOOKDET");
    check(tables::open_record_buffer(t.bookdet, &t.bookdet_record), "BOOKDET");
    check(tables::open_table("BOOKAUTH", &t.bookauth, 0, 0), "BOOKAUTH");
    check(tables::open_record_buffer(t.bookauth, &t.bookauth_record), "BOOKAUTH");
    check(tables::open_table("SETUP", &setup, 0, 0), "SETUP");
    check(tables::open_record_buffer(setup, &settings), "SETUP");
    t.book_counter = {setup, settings, ct::SETUP_BOOK_CODE};
    std::map<std::string, std::vector<double>> out;
    using Clock = std::chrono::steady_clock;
    auto change = [&](const std::string& name, const std::function<void()>& f) {
        counting.reset();
        const auto t0 = Clock::now();
        f();
        out[name].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        out[name + " log bytes"].push_back(double(counting.counts().engine_bytes));
        out[name + " table bytes"].push_back(double(counting.counts().table_bytes));
    };
    for (int r = 0; r < rounds; ++r) {
        catalogue::BookHeader book;
        std::snprintf(book.title, sizeof book.title, "WRITER BOOK %d", r);
        std::snprintf(book.isbn, sizeof book.isbn, "0-00-000000-0");
        int32_t code = 0;
        change("book: Save (new)", [&] { check(catalogue::add_book(t, book, &code), "add_book"); });
        std::snprintf(book.title, sizeof book.title, "WRITER BOOK %d R", r);
        change("book: Save (rewrite)", [&] { check(catalogue::rewrite_book(t, code, book), "rewrite_book"); });
    }
    check(tables::exit_engine(), "exit_engine");
    tables::use_file_system(nullptr);
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

std::string prepare(const std::string& base, int books) {
    return bench_steps::prepare_catalogue(base, {books, books * 5 / 2, books * 3 / 2}, SEED);
}

}  // namespace

int main(int argc, char** argv) {
    int books = 100000, small = 1000, rounds = 15;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--books") books = std::atoi(argv[i + 1]);
        else if (flag == "--small") small = std::atoi(argv[i + 1]);
        else if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
        else if (flag == "--dir") dir = argv[i + 1];
        else die("unknown flag " + flag);
    }
    const bool keep = !dir.empty();
    if (!keep) dir = fs::temp_directory_path() / ("screens-bench-" + std::to_string(::getpid()));

    Timings results[2];
    const int sizes[2] = {small, books};
    std::map<std::string, std::vector<double>> writer;
    for (int i = 0; i < 2; ++i) {
        const std::string at = prepare(dir, sizes[i]);
        Catalogue c{bench_data::make_books(sizes[i], SEED),
                    bench_data::make_editions(sizes[i] * 5 / 2, sizes[i], SEED + 1)};
        run_size(at, c, rounds, results[i]);
        if (i == 1) writer = writer_changes(at, 3 * rounds);  // more rounds: its sync times vary
    }
    if (!keep) fs::remove_all(dir);

    std::printf("\n%-28s %12s %12s %12s %12s %8s\n", "operation (ms, key to screen)",
                ("med " + std::to_string(small)).c_str(), ("max " + std::to_string(small)).c_str(),
                ("med " + std::to_string(books)).c_str(), ("max " + std::to_string(books)).c_str(), "ratio");
    for (const auto& [name, large] : results[1]) {
        const double m_small = median(results[0][name]), m_large = median(large);
        std::printf("%-28s %12.2f %12.2f %12.2f %12.2f %8.2f\n", name.c_str(), m_small, slowest(results[0][name]),
                    m_large, slowest(large), m_small > 0 ? m_large / m_small : 0);
    }
    const double redraw = median(results[1]["book: PgDn"]);
    std::printf("\nsaves at %d books against the book writer's own change plus one redraw (%.2f ms, a PgDn); "
                "target: within 1.5 x\n",
                books, redraw);
    for (const char* name : {"book: Save (new)", "book: Save (rewrite)"}) {
        const double screen = median(results[1][name]), own = median(writer[name]);
        std::printf("%-28s %8.2f ms against %.2f + %.2f ms: %.2fx\n", name, screen, own, redraw,
                    screen / (own + redraw));
    }
    // A row of BOOKHDR: two numbers of 8 bytes and texts of 51, 26 and 66.
    std::printf("\nbytes written by the book writer's change (medians), for a BOOKHDR row of 159 bytes\n");
    for (const char* name : {"book: Save (new)", "book: Save (rewrite)"})
        std::printf("%-28s %8.0f to the log, %8.0f to the table files\n", name,
                    median(writer[std::string(name) + " log bytes"]),
                    median(writer[std::string(name) + " table bytes"]));
    return 0;
}
