// The book, edition and author screens of the real TKR in a pseudo-terminal,
// on generated catalogues of two sizes: each operation timed from the key
// that starts it to the redrawn screen with TKR waiting for the next key
// (the durable write of a save or delete included). Prints the median and the
// slowest of the rounds for each size and the ratio of the large to the small;
// then, for the large catalogue, each save against its floor: the same change
// of the same row made by the book writer in this process, after the same
// pause, plus one redraw of the screen the save ends on, after the same pause
// too (for a changed book a page to the next book, which writes nothing; for
// a new book its author screen opened with F3, which the save opens after
// storing it).
//
// Each save, its floor's change and its floor's redraw come after a pause of
// PAUSE_MS, as a user's save does: some virtual disks answer the first write
// after a pause several times slower than one that follows another at once,
// and a program waiting for a key wakes to it more slowly after a pause, so a
// floor measured back to back would measure a machine the screen never meets.
// The writer's changes without the pause are printed beside it.
//
// usage: screens_bench [--books N] [--small M] [--rounds R] [--dir DIR]
//   N books (2.5 N editions, 1.5 N authors), default 100000; M the small
//   catalogue, default 1000. With --dir the catalogues are kept there and
//   reused by later runs: every row a run changes it puts back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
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
constexpr int PAUSE_MS = 50;

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_MS)); }

struct Place {
    int row, col, width;
};
constexpr Place TITLE{5, 19, 50}, ISBN{7, 19, 25};
constexpr Place EDITION{8, 20, 5}, COPYRIGHT{8, 49, 8};
constexpr Place LAST_NAME{11, 22, 30};

std::string shown(harness::Terminal& t, const Place& p) { return t.text_at(p.row, p.col, p.width); }
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

using Timings = std::map<std::string, std::vector<double>>;

// The books the screens saved, for the writer to make the same changes: each
// changed title with the title it had, and each new book's title.
struct Saves {
    std::vector<std::pair<std::string, std::string>> retitled;  // {as stored before, as saved}
    std::vector<std::string> added;
};

std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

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

void run_size(const std::string& dir, const Catalogue& c, int rounds, Timings& out, Saves& saves) {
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
        // A page after the same pause as a save: the redraw of a changed
        // book's floor (the program wakes to the key after a pause more
        // slowly too).
        const std::string found = shown(t, TITLE) + shown(t, ISBN);
        pause();
        out["book: PgDn after the pause"].push_back(timed(
            t, [&] { t.press(Key::PgDn); }, [&] { return shown(t, TITLE) + shown(t, ISBN) != found; }, "paging"));
        const std::string paged = shown(t, TITLE) + shown(t, ISBN);
        t.press(Key::PgUp);
        wait(
            t, [&] { return shown(t, TITLE) + shown(t, ISBN) != paged; }, "the found book");
        // The found book with the last letter of its title changed, so that
        // the save writes a change.
        const std::string now = trimmed(shown(t, TITLE));
        const std::string changed = now.substr(0, now.size() - 1) + (now.back() == 'Q' ? "Z" : "Q");
        t.press(Key::End);
        t.press(Key::Backspace);
        t.type(changed.substr(changed.size() - 1));
        wait(
            t, [&] { return trimmed(shown(t, TITLE)) == changed; }, "the changed title");
        pause();
        out["book: Save (rewrite)"].push_back(timed(
            t, [&] { t.press(Key::F10); }, [&] { return blank(shown(t, ISBN)); }, "Save"));
        saves.retitled.push_back({now, changed});
        // A new book: F10 to its author screen.
        const std::string added = "BENCH BOOK " + std::to_string(r);
        t.type(added);
        t.press(Key::Tab);
        t.type("0-00-000000-0");
        wait(
            t, [&] { return trimmed(shown(t, ISBN)) == "0-00-000000-0"; }, "the typed ISBN");
        pause();
        out["book: Save (new)"].push_back(timed(
            t, [&] { t.press(Key::F10); }, [&] { return t.contains("Book Author Information"); }, "new"));
        saves.added.push_back(added);
        t.press(Key::Esc);
        wait_text(t, "Book Edition Information");
        t.press(Key::Esc);
        wait(
            t, [&] { return !t.contains("Book Edition Information"); }, "the book screen");
        // The same author screen of the same book (it has no author), opened
        // with F3: the redraw the new book's save ends on.
        find_book(t, added);
        pause();
        out["book: F3 to its authors"].push_back(timed(
            t, [&] { t.press(Key::F3); }, [&] { return t.contains("Book Author Information"); }, "authors"));
        t.press(Key::Esc);
        wait(
            t, [&] { return !t.contains("Book Author Information"); }, "the book screen");
        // Delete: from the answer to the empty screen.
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

// The screens' saves made again by the book writer in this process, ms each,
// every change its own durable one as the screens make it: each retitled
// book given back the title it had (the same row, between the same two
// places of the title order) and each new book added again (then deleted, as
// the screens delete it, untimed), each after the pause; then each title
// changed as the screens changed it and back, and each book added, once
// after the pause and once without it (under "<name>, no pause"). The bytes
// each change writes go under "<name> log bytes" (the engine's own files)
// and "<name> table bytes", its syncs under "<name> syncs".
std::map<std::string, std::vector<double>> writer_changes(const std::string& dir, const Saves& saves) {
    namespace ct = tables::catalogue_tables;
    auto check = [](tables::ErrorCode e, const std::string& what) {
        if (e != tables::OK) die(what + ": " + tables::error_text(e));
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
    // The first book in title order with that title, read.
    auto find = [&](const std::string& title, int32_t* code, catalogue::BookHeader* book) {
        check(tables::put_alpha(t.bookhdr_record, ct::BOOKHDR_TITLE, title.c_str()), "put_alpha");
        check(tables::search_field(t.bookhdr, t.bookhdr_record, ct::BOOKHDR_TITLE, tables::SEARCH_FIRST),
              "the book " + title);
        check(tables::get_record(t.bookhdr, t.bookhdr_record), "get_record");
        check(catalogue::get_book(t.bookhdr_record, code, book), "get_book");
    };
    std::map<std::string, std::vector<double>> out;
    // A pause first, except for the names "<save>, no pause".
    auto change = [&](const std::string& name, const std::function<void()>& f) {
        if (name.find(", no pause") == std::string::npos) pause();
        counting.reset();
        const auto t0 = bench_timing::Clock::now();
        f();
        out[name].push_back(bench_timing::ms_since(t0));
        out[name + " log bytes"].push_back(double(counting.counts().engine_bytes));
        out[name + " table bytes"].push_back(double(counting.counts().table_bytes));
        out[name + " syncs"].push_back(double(counting.counts().syncs()));
    };
    auto retitle = [&](const std::string& name, const std::string& from, const std::string& to) {
        int32_t code = 0;
        catalogue::BookHeader book;
        find(from, &code, &book);
        std::snprintf(book.title, sizeof book.title, "%s", to.c_str());
        change(name, [&] { check(catalogue::rewrite_book(t, code, book), "rewrite_book"); });
    };
    auto add = [&](const std::string& name, const std::string& title) {
        catalogue::BookHeader book;
        std::snprintf(book.title, sizeof book.title, "%s", title.c_str());
        std::snprintf(book.isbn, sizeof book.isbn, "0-00-000000-0");
        catalogue::prepare_book(&book);
        int32_t code = 0;
        change(name, [&] { check(catalogue::add_book(t, book, &code), "add_book"); });
        check(catalogue::delete_book(t, code), "delete_book");
    };
    for (size_t r = 0; r < saves.retitled.size(); ++r) {
        retitle("book: Save (rewrite)", saves.retitled[r].second, saves.retitled[r].first);
        add("book: Save (new)", saves.added[r]);
    }
    // More of the same (a sync's time varies), and then without the pause.
    for (const std::string after : {"", ", no pause"}) {
        for (size_t r = 0; r < saves.retitled.size(); ++r) {
            retitle("book: Save (rewrite)" + after, saves.retitled[r].first, saves.retitled[r].second);
            retitle("book: Save (rewrite)" + after, saves.retitled[r].second, saves.retitled[r].first);
            add("book: Save (new)" + after, saves.added[r]);
        }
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
        Saves saves;
        run_size(at, c, rounds, results[i], saves);
        // On the small catalogue too: it puts back the titles the screens changed.
        std::map<std::string, std::vector<double>> own = writer_changes(at, saves);
        if (i == 1) writer = std::move(own);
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
    std::printf("\nsaves at %d books against the book writer's same change after the same pause of %d ms, "
                "plus one redraw of the screen the save ends on; target: within 1.5 x\n",
                books, PAUSE_MS);
    struct Floor {
        const char* save;
        const char* redraw;
    };
    for (const Floor& f : {Floor{"book: Save (new)", "book: F3 to its authors"},
                           Floor{"book: Save (rewrite)", "book: PgDn after the pause"}}) {
        const double screen = median(results[1][f.save]), own = median(writer[f.save]);
        const double redraw = median(results[1][f.redraw]);
        std::printf("%-28s %8.2f ms against %.2f + %.2f ms: %.2fx (the change without the pause: %.2f ms)\n", f.save,
                    screen, own, redraw, screen / (own + redraw), median(writer[std::string(f.save) + ", no pause"]));
    }
    // A row of BOOKHDR: two numbers of 8 bytes and texts of 51, 26 and 66.
    std::printf("\nbytes written by the book writer's change (medians), for a BOOKHDR row of 159 bytes\n");
    for (const std::string name : {"book: Save (new)", "book: Save (rewrite)"}) {
        const std::vector<double>& syncs = writer[name + " syncs"];
        std::printf("%-28s %8.0f to the log, %8.0f to the table files, %.0f to %.0f syncs\n", name.c_str(),
                    median(writer[name + " log bytes"]), median(writer[name + " table bytes"]),
                    *std::min_element(syncs.begin(), syncs.end()), slowest(syncs));
    }
    return 0;
}
