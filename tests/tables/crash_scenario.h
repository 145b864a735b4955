// Crash runs against the engine: a child process changes a BOOKHDR-shaped
// table (with its title and category indexes) without pause and reports every
// call that returned; the parent kills it with SIGKILL at random moments, then
// opens the directory again and checks that every reported change is there,
// the one in flight is either whole or absent, and both indexes agree with
// the rows. Shared by the crash test (few kills) and the crash benchmark (many).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace crash {

struct Book {
    int32_t code = 0;
    std::string title, isbn;
    int32_t cat = 0;
    std::string comment;
    bool operator==(const Book&) const = default;
};
using State = std::map<int32_t, Book>;

struct Change {
    enum Kind { Insert, Update, Delete } kind;
    Book book;  // the whole new row; for Delete only its code counts
};

inline uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline void apply_change(State& s, const Change& c) {
    if (c.kind == Change::Delete) s.erase(c.book.code);
    else s[c.book.code] = c.book;
}

// Every tenth step is a group of five changes under begin/commit; the others
// are one change. What a step does depends only on the seed, its number and
// the state before it, so parent and child plan the same steps.
inline std::vector<Change> plan(uint64_t seed, long step, State s) {
    static const char* const words[] = {"RIVER",   "STONE", "NIGHT", "GARDEN",  "EMPIRE",  "WINTER",
                                        "LETTERS", "A",     "ZEBRA", "ORCHARD", "MACHINE", "THE"};
    const int count = step % 10 == 9 ? 5 : 1;
    std::vector<Change> out;
    for (int j = 0; j < count; ++j) {
        uint64_t r = mix(seed ^ mix(static_cast<uint64_t>(step) * 8 + j));
        Book b;
        b.code = static_cast<int32_t>(1 + r % 300);
        b.title = std::string(words[(r >> 12) % 12]) + " " + words[(r >> 16) % 12] + " " + std::to_string(step);
        if ((r >> 20) % 4 == 0) b.title.resize(50, 'X');  // a full-width title
        b.isbn = std::to_string(r % 1000000007);
        b.cat = static_cast<int32_t>((r >> 24) % 7);
        if ((r >> 28) % 3) b.comment = std::string(1 + (r >> 32) % 65, 'c');
        Change c{Change::Insert, b};
        if (s.count(b.code)) c.kind = (r >> 40) % 3 == 0 ? Change::Delete : Change::Update;
        apply_change(s, c);
        out.push_back(c);
    }
    return out;
}

inline const tables::catalogue_tables::TableDef& table_def() { return tables::catalogue_tables::BOOKHDR; }

// Creates the table with its primary key and both secondary indexes.
inline tables::ErrorCode create_books(const std::string& dir) {
    using namespace tables;
    const auto& def = table_def();
    if (ErrorCode e = init_engine_at(dir)) return e;
    ErrorCode e = create_table(def.name, def.field_count, def.names, def.types);
    if (!e) e = installation::build_index(def.name, KEY_PRIMARY, def.key_fields);
    for (int i = 0; !e && i < def.secondary_count; ++i)
        e = installation::build_index(def.name, KEY_SECONDARY_MAINTAINED, def.secondary[i]);
    const ErrorCode x = exit_engine();
    return e ? e : x;
}

// Reads every row of the table in the order of the handle.
inline tables::ErrorCode read_rows(tables::TableHandle t, tables::RecordHandle r, std::vector<Book>* out) {
    using namespace tables;
    long n = 0;
    if (ErrorCode e = record_count(t, &n)) return e;
    out->clear();
    for (long i = 0; i < n; ++i) {
        if (ErrorCode e = i == 0 ? first_record(t) : next_record(t)) return e;
        if (ErrorCode e = get_record(t, r)) return e;
        Book b;
        char text[67];
        if (ErrorCode e = get_long(r, 1, &b.code)) return e;
        if (ErrorCode e = get_alpha(r, 2, sizeof text, text)) return e;
        b.title = text;
        if (ErrorCode e = get_alpha(r, 3, sizeof text, text)) return e;
        b.isbn = text;
        if (ErrorCode e = get_long(r, 4, &b.cat)) return e;
        if (ErrorCode e = get_alpha(r, 5, sizeof text, text)) return e;
        b.comment = text;
        out->push_back(b);
    }
    return next_record(t) == ERR_END_OF_TABLE || n == 0 ? OK : ERR_TABLE_CORRUPT;
}

inline tables::ErrorCode put_book(tables::RecordHandle r, const Book& b) {
    using namespace tables;
    ErrorCode e = put_long(r, 1, b.code);
    if (!e) e = put_alpha(r, 2, b.title.c_str());
    if (!e) e = put_alpha(r, 3, b.isbn.c_str());
    if (!e) e = put_long(r, 4, b.cat);
    if (!e) e = put_alpha(r, 5, b.comment.c_str());
    return e;
}

inline tables::ErrorCode perform(tables::TableHandle t, tables::RecordHandle r, const Change& c) {
    using namespace tables;
    if (c.kind == Change::Insert) {
        if (ErrorCode e = put_book(r, c.book)) return e;
        return insert_record(t, r);
    }
    if (ErrorCode e = put_long(r, 1, c.book.code)) return e;
    if (ErrorCode e = search_key(t, r, 1, SEARCH_FIRST)) return e;
    if (c.kind == Change::Delete) return delete_record(t);
    if (ErrorCode e = put_book(r, c.book)) return e;
    return update_record(t, r);
}

// What the child writes after each returned step; error != 0 ends the child.
struct Report {
    int32_t step;
    int32_t error;
};

[[noreturn]] inline void child_run(const std::string& dir, uint64_t seed, long first_step, State s, int fd) {
    using namespace tables;
    auto fail = [fd](long step, ErrorCode e) {
        Report rep{static_cast<int32_t>(step), e ? e : -1};
        (void)!write(fd, &rep, sizeof rep);
        _exit(2);
    };
    if (ErrorCode e = init_engine_at(dir)) fail(first_step, e);
    TableHandle t;
    RecordHandle r;
    if (ErrorCode e = open_table(table_def().name, &t, 0, 0)) fail(first_step, e);
    if (ErrorCode e = open_record_buffer(t, &r)) fail(first_step, e);
    for (long step = first_step;; ++step) {
        std::vector<Change> changes = plan(seed, step, s);
        const bool group = changes.size() > 1;
        if (group)
            if (ErrorCode e = begin_changes()) fail(step, e);
        for (const Change& c : changes) {
            if (ErrorCode e = perform(t, r, c)) fail(step, e);
            apply_change(s, c);
        }
        if (group)
            if (ErrorCode e = commit_changes()) fail(step, e);
        Report rep{static_cast<int32_t>(step), 0};
        if (write(fd, &rep, sizeof rep) != sizeof rep) _exit(3);
    }
}

struct Options {
    std::string dir;
    uint64_t seed = 1;
    int kills = 30;
    // Extra check of the files after each kill (e.g. an independent reader),
    // given the rows that survived in key order; returns "" when they are sound.
    std::function<std::string(const std::string& dir, const std::vector<Book>& rows)> check_files;
};

struct Outcome {
    std::string failure;  // "" when every kill left a sound table
    long steps = 0;       // steps that survived
    int kills = 0;
    int in_flight_kept = 0;  // kills after which the unreported step was found whole
};

// Opens the directory (replaying the log) and compares the table, in
// all three orders, with `expected`.
inline std::string verify(const std::string& dir, const State& expected) {
    using namespace tables;
    if (ErrorCode e = init_engine_at(dir)) return "init_engine_at: " + error_text(e);
    std::string failure;
    const auto& def = table_def();
    std::vector<Book> want;
    for (const auto& [code, b] : expected) want.push_back(b);
    const int orders[] = {0, def.secondary[0], def.secondary[1]};
    for (int order : orders) {
        std::vector<Book> sorted = want;
        if (order == 2)
            std::sort(sorted.begin(), sorted.end(), [](const Book& a, const Book& b) {
                return std::tie(a.title, a.code) < std::tie(b.title, b.code);
            });
        if (order == 4)
            std::sort(sorted.begin(), sorted.end(),
                      [](const Book& a, const Book& b) { return std::tie(a.cat, a.code) < std::tie(b.cat, b.code); });
        TableHandle t;
        RecordHandle r;
        std::vector<Book> got;
        ErrorCode e = open_table(def.name, &t, order, 0);
        if (!e) e = open_record_buffer(t, &r);
        if (!e) e = read_rows(t, r, &got);
        if (e) failure = "reading in order " + std::to_string(order) + ": " + error_text(e);
        else if (got != sorted)
            failure = "rows in order " + std::to_string(order) + " differ: " + std::to_string(got.size()) +
                      " rows, expected " + std::to_string(sorted.size());
        if (!failure.empty()) break;
        if ((e = close_table(t))) failure = "closing the table: " + error_text(e);
    }
    if (const ErrorCode e = exit_engine(); e && failure.empty()) failure = "exit_engine: " + error_text(e);
    return failure;
}

inline Outcome run(const Options& opt) {
    Outcome out;
    if (tables::ErrorCode e = create_books(opt.dir)) {
        out.failure = "creating the table: " + tables::error_text(e);
        return out;
    }
    State state;
    long next_step = 0;
    uint64_t rng = mix(opt.seed);
    for (int kill_no = 0; kill_no < opt.kills; ++kill_no) {
        int fds[2];
        if (pipe(fds) != 0) {
            out.failure = "pipe failed";
            return out;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            // A child that hangs before it reports its steps would keep the
            // parent's read below waiting for ever: it has a time limit.
            alarm(60);
            close(fds[0]);
            child_run(opt.dir, opt.seed, next_step, state, fds[1]);
        }
        close(fds[1]);
        // Kill after a random number of reported steps (0: during start-up
        // and the rollback), then a random pause of up to 2 ms.
        rng = mix(rng);
        const long wait_steps = rng % 8 == 0 ? 0 : static_cast<long>(rng >> 8) % 60;
        const int pause_us = static_cast<int>((rng >> 32) % 2000);
        long reported = next_step;  // first step not known to be done
        std::string child_error;
        Report rep;
        while (reported - next_step < wait_steps && read(fds[0], &rep, sizeof rep) == sizeof rep) {
            if (rep.error) {
                child_error = "step " + std::to_string(rep.step) + " failed: " + tables::error_text(rep.error);
                break;
            }
            reported = rep.step + 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        while (child_error.empty() && read(fds[0], &rep, sizeof rep) == sizeof rep) {
            if (rep.error)
                child_error = "step " + std::to_string(rep.step) + " failed: " + tables::error_text(rep.error);
            else reported = rep.step + 1;
        }
        close(fds[0]);
        if (!child_error.empty()) {
            out.failure = child_error;
            return out;
        }
        ++out.kills;

        // The reported steps are all there; the one in flight is whole or absent.
        for (long s = next_step; s < reported; ++s)
            for (const Change& c : plan(opt.seed, s, state)) apply_change(state, c);
        State with_next = state;
        for (const Change& c : plan(opt.seed, reported, state)) apply_change(with_next, c);
        std::string as_is = verify(opt.dir, state);
        if (!as_is.empty()) {
            std::string as_next = verify(opt.dir, with_next);
            if (!as_next.empty()) {
                out.failure = "after kill " + std::to_string(kill_no + 1) + " at step " + std::to_string(reported) +
                              ": " + as_is + " (with the step in flight: " + as_next + ")";
                return out;
            }
            state = with_next;
            ++reported;
            ++out.in_flight_kept;
        }
        next_step = reported;
        if (opt.check_files) {
            std::vector<Book> rows;
            for (const auto& [code, b] : state) rows.push_back(b);
            std::string bad = opt.check_files(opt.dir, rows);
            if (!bad.empty()) {
                out.failure = "after kill " + std::to_string(kill_no + 1) + ": " + bad;
                return out;
            }
        }
    }
    out.steps = next_step;
    return out;
}

}  // namespace crash
