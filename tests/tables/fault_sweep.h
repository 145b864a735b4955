// Fault and power-cut sweeps of the engine: every kind of change is made on
// a copy of one small library (sweep_library.h) with a file system that
// fails (fault_file_system.h), once for each file call the change makes and
// each way a disk fails there, and once for each call with the power cut
// there (the unsynced writes dropped whole, or torn). After each, the next
// start must find every table exactly as before the change or exactly as
// after it, byte for byte and row for row in every order; a change whose
// call failed must have said so and named a file; a failed one must leave
// the library as before, unless the disk died with it, which must leave the
// engine broken. Shared by the sweep test (the library small, one torn
// seed) and the sweep benchmark.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/fault_file_system.h"
#include "tables/file_system.h"
#include "tables/installation.h"
#include "tables/redo_log.h"
#include "tables/sweep_library.h"

namespace sweep {

namespace ct = tables::catalogue_tables;

// --- what a directory holds ---------------------------------------------------------

// The table files of a directory, byte for byte (the engine's own files left
// out), but for the time a new data file's header is stamped with (4 bytes
// at 0x60 of a .DB or .Xnn), which two runs of one change need not share.
using Files = std::map<std::string, std::vector<uint8_t>>;

inline Files table_files(const std::string& dir) {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("TOMEKEEP.", 0) == 0) continue;
        std::vector<uint8_t>& bytes = out[name];
        // A file that cannot be read holds no bytes here: it then differs
        // from what the change must leave, and the sweep names it.
        tables::unexamined(tables::read_whole_file(e.path().string(), &bytes));
        const std::string ext = name.substr(name.find('.') + 1);
        if ((ext == "DB" || ext[0] == 'X') && bytes.size() >= 0x64)
            std::fill(bytes.begin() + 0x60, bytes.begin() + 0x64, 0);
    }
    return out;
}

// Every table's rows in every order it can be opened in, as the engine reads
// them: table -> order -> rows, a row its fields' texts.
using Rows = std::map<std::string, std::map<int, std::vector<std::string>>>;

inline tables::ErrorCode row_text(tables::TableHandle t, tables::RecordHandle r, int fields, std::string* row) {
    for (int f = 1; f <= fields; ++f) {
        std::string type;
        if (tables::ErrorCode e = tables::field_type(t, f, &type)) return e;
        char text[256] = "";
        double number = 0;
        const tables::ErrorCode e =
            type[0] == 'A' ? tables::get_alpha(r, f, sizeof text, text) : tables::get_double(r, f, &number);
        if (e) return e;
        *row += (type[0] == 'A' ? std::string(text) : std::to_string(number)) + "|";
    }
    return tables::OK;
}

inline tables::ErrorCode read_rows(const std::string& dir, Rows* out) {
    using namespace tables;
    if (ErrorCode e = init_engine_at(dir)) return e;
    ErrorCode e = OK;
    for (const auto& [file, bytes] : table_files(dir)) {
        if (file.size() < 4 || file.compare(file.size() - 3, 3, ".DB") != 0) continue;
        const std::string name = file.substr(0, file.size() - 3);
        TableHandle t = 0;
        RecordHandle r = 0;
        int fields = 0;
        if (!e) e = open_table(name, &t, 0, 0);
        if (!e) e = open_record_buffer(t, &r);
        if (!e) e = field_count(t, &fields);
        for (int order = 0; !e && order <= fields; ++order) {
            TableHandle h = 0;
            if (open_table(name, &h, order, 0) != OK) continue;
            auto& rows = (*out)[name][order];
            for (ErrorCode m = first_record(h); !e && m == OK; m = next_record(h)) {
                std::string row;
                e = get_record(h, r);
                if (!e) e = row_text(h, r, fields, &row);
                rows.push_back(row);
            }
            keep_first(&e, close_table(h));
        }
    }
    const ErrorCode x = exit_engine();
    return e ? e : x;
}

// --- the sweep ----------------------------------------------------------------------

struct Options {
    std::string base, work;  // empty directories: the library, and room for each run
    int books = 37;
    int torn_seeds = 1;  // power cuts with torn writes at each call, besides the whole drop
    // Every this many calls (0: never), the start after a power cut is cut
    // at each of its own calls too.
    int recovery_stride = 0;
    // Checks the files of a directory with an independent reader; "" when sound.
    std::function<std::string(const std::string& dir)> check_files;
};

struct Outcome {
    std::string failure;  // "" when every run left the library whole
    long calls = 0;       // file calls the change makes
    long faults = 0, dead_disks = 0, power_cuts = 0;
    long unbroken = 0;          // dead disks that stopped the change before it changed anything
    long recovery_cuts = 0;     // power cuts of the start after one
    long kept = 0, undone = 0;  // power cuts after which the change was found whole, or absent
};

inline void copy_directory(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::create_directory(to);
    for (const auto& e : std::filesystem::directory_iterator(from))
        std::filesystem::copy_file(e.path(), to + "/" + e.path().filename().string());
}

class Sweep {
public:
    Sweep(const ChangeKind& kind, const Options& opt) : kind_(kind), opt_(opt) {}

    Outcome run() {
        tables::set_checkpoint_threshold(0);
        if (tables::ErrorCode e = make_library(opt_.base, opt_.books))
            return fail("making the library: " + tables::error_text(e));
        std::string before_dir = opt_.base;
        if (kind_.prepare_commits) {
            before_dir = opt_.work + ".before";
            copy_directory(opt_.base, before_dir);
            if (tables::init_engine_at(before_dir) != tables::OK) return fail("the prepare's start failed");
            const tables::ErrorCode prepared = kind_.prepare();
            if (tables::exit_engine() != tables::OK || prepared != tables::OK)
                return fail("the prepare's change failed");
        }
        // A run without faults: the change's calls, and the library after it.
        copy_directory(opt_.base, opt_.work);
        tk_test::FaultFileSystem fs(opt_.work);
        tables::ErrorCode rc = start(fs, 0, tk_test::Fault::None);
        std::vector<tk_test::CallKind> calls = fs.log();
        out_.calls = long(calls.size());
        const tables::ErrorCode stopped = tables::exit_engine();
        tables::use_file_system(nullptr);
        if (rc != tables::OK) return fail("the change without faults: " + tables::error_text(rc));
        if (stopped != tables::OK) return fail("the end without faults: " + tables::error_text(stopped));
        before_ = table_files(before_dir);
        after_ = table_files(opt_.work);
        if (before_ == after_) return fail("the change changed no file");
        const std::string scratch = opt_.work + ".rows";
        for (auto [files_of, rows] :
             {std::pair{&std::as_const(before_dir), &before_rows_}, std::pair{&opt_.work, &after_rows_}}) {
            copy_directory(*files_of, scratch);
            if (opt_.check_files)
                if (std::string bad = opt_.check_files(scratch); !bad.empty()) return fail(bad);
            if (tables::ErrorCode e = read_rows(scratch, rows))
                return fail("reading the rows back: " + tables::error_text(e));
        }
        std::filesystem::remove_all(scratch);

        using tk_test::Fault;
        for (long n = 1; n <= out_.calls && out_.failure.empty(); ++n) {
            const tk_test::CallKind k = calls[size_t(n - 1)];
            std::vector<Fault> faults = {Fault::Error, Fault::DeadDisk, Fault::PowerCut};
            if (k == tk_test::CallKind::Write) faults.insert(faults.end(), {Fault::ShortWrite, Fault::NoSpace});
            if (k == tk_test::CallKind::Sync || k == tk_test::CallKind::SyncDirectory)
                faults.push_back(Fault::SyncError);
            for (Fault f : faults) {
                if (!out_.failure.empty()) break;
                if (f == Fault::PowerCut)
                    for (int seed = 0; seed <= opt_.torn_seeds && out_.failure.empty(); ++seed) cut(n, seed);
                else if (f == Fault::DeadDisk) die(n);
                else fault(n, f);
            }
        }
        // The power cut right after the change returned, as the engine stops.
        if (out_.failure.empty()) cut(out_.calls + 1, 0);
        tables::set_checkpoint_threshold(0);
        return out_;
    }

    // The change made and returned, then the engine's end (the files synced,
    // the log removed) failed at each of its calls in each way a disk fails,
    // or cut there by a power loss: the next start must find the change
    // whole, every time.
    Outcome run_end() {
        tables::set_checkpoint_threshold(0);
        if (tables::ErrorCode e = make_library(opt_.base, opt_.books))
            return fail("making the library: " + tables::error_text(e));
        before_ = table_files(opt_.base);
        std::vector<tk_test::CallKind> calls;
        {
            copy_directory(opt_.base, opt_.work);
            tk_test::FaultFileSystem fs(opt_.work);
            if (made(fs) != tables::OK) return fail("the change without faults failed");
            fs.arm();
            if (tables::exit_engine() != tables::OK) return fail("the end without faults failed");
            calls = fs.log();
            tables::use_file_system(nullptr);
        }
        out_.calls = long(calls.size());
        after_ = table_files(opt_.work);
        const std::string scratch = opt_.work + ".rows";
        copy_directory(opt_.work, scratch);
        if (tables::ErrorCode e = read_rows(scratch, &after_rows_))
            return fail("reading the rows back: " + tables::error_text(e));
        std::filesystem::remove_all(scratch);
        using tk_test::Fault;
        for (long n = 1; n <= out_.calls && out_.failure.empty(); ++n) {
            std::vector<std::pair<Fault, int>> ways = {{Fault::Error, 0}, {Fault::DeadDisk, 0}};
            if (calls[size_t(n - 1)] == tk_test::CallKind::Sync) ways.push_back({Fault::SyncError, 0});
            for (int seed = 0; seed <= opt_.torn_seeds; ++seed) ways.push_back({Fault::PowerCut, seed});
            for (const auto& [f, seed] : ways) {
                if (!out_.failure.empty()) break;
                ++(f == Fault::PowerCut ? out_.power_cuts : f == Fault::DeadDisk ? out_.dead_disks : out_.faults);
                copy_directory(opt_.base, opt_.work);
                tk_test::FaultFileSystem fs(opt_.work);
                if (made(fs) != tables::OK) return fail("the change failed before the end");
                fs.arm(n, f);
                tables::unexamined(tables::exit_engine());  // the end fails here: the next start shows what it left
                tables::use_file_system(nullptr);
                if (f == Fault::PowerCut) fs.lose_power(uint64_t(seed) * 7919);
                const std::string state = state_at_next_start();
                if (state == "after") ++out_.kept;
                else fail_at(n, f == Fault::PowerCut ? "a power cut in the end" : "a fault in the end", state);
            }
        }
        return out_;
    }

private:
    Outcome fail(const std::string& why) {
        out_.failure = std::string(kind_.name) + ": " + why;
        return out_;
    }
    void fail_at(long n, const char* how, const std::string& why) {
        if (out_.failure.empty()) fail(std::string(how) + " at call " + std::to_string(n) + ": " + why);
    }

    // The change made, without faults, on a started engine with `fs` in use.
    tables::ErrorCode made(tk_test::FaultFileSystem& fs) {
        tables::use_file_system(&fs);
        if (tables::init_engine_at(opt_.work) != tables::OK) return tables::ERR_ENGINE_NOT_STARTED;
        if (kind_.prepare)
            if (tables::ErrorCode e = kind_.prepare()) return e;
        return kind_.run();
    }

    // A run on a fresh copy of the library, the fault armed for the change.
    tables::ErrorCode start(tk_test::FaultFileSystem& fs, long n, tk_test::Fault f) {
        tables::use_file_system(&fs);
        if (tables::init_engine_at(opt_.work) != tables::OK) return tables::ERR_ENGINE_NOT_STARTED;
        if (kind_.prepare)
            if (tables::ErrorCode e = kind_.prepare()) return e;
        fs.arm(n, f);
        return kind_.run();
    }

    // The state after a run, at the next start: "before", "after" or why neither.
    std::string state_at_next_start() {
        tables::use_file_system(nullptr);
        std::string notice;
        if (tables::ErrorCode e = tables::init_engine_at(opt_.work))
            return "the next start failed: " + tables::error_text(e) + " " + tables::error_detail();
        notice = tables::start_notice();
        if (tables::ErrorCode e = tables::exit_engine()) return "the next start's end failed: " + tables::error_text(e);
        if (!notice.empty()) return "the next start set the log aside: " + notice;
        if (tables::file_exists(opt_.work + "/" + tables::kRedoLogName)) return "a log stayed";
        const Files now = table_files(opt_.work);
        const char* state = now == before_ ? "before" : now == after_ ? "after" : nullptr;
        if (!state) {
            std::string differ;
            for (const auto& [name, bytes] : now)
                if (before_.count(name) == 0 || bytes != before_.at(name)) differ += " " + name;
            return "the files are neither as before nor as after the change (differing from before:" + differ + ")";
        }
        Rows rows;
        if (tables::ErrorCode e = read_rows(opt_.work, &rows)) return "reading the rows: " + tables::error_text(e);
        if (rows != (now == before_ ? before_rows_ : after_rows_)) return std::string("the rows differ from ") + state;
        return state;
    }

    // One call fails: the change is rolled back at once (the files are as
    // before), the engine goes on, and the same change made again gives
    // the library exactly as after it.
    void fault(long n, tk_test::Fault f) {
        ++out_.faults;
        copy_directory(opt_.base, opt_.work);
        tk_test::FaultFileSystem fs(opt_.work);
        const tables::ErrorCode rc = start(fs, n, f);
        const std::string detail = tables::error_detail();
        const bool hit = fs.hit();
        const bool undone = table_files(opt_.work) == before_;
        bool exists = false;
        const bool broken = tables::table_exists("BOOKHDR", &exists) == tables::ERR_ROLLBACK_FAILED;
        // A full disk stays full; another fault is over.
        tables::ErrorCode again = rc;
        if (rc != tables::OK && f != tk_test::Fault::NoSpace && !broken) {
            // The prepare again for its handles: a change of its own is made
            // already (its insert a key violation now), and a handle it
            // cannot open fails the run that follows.
            if (kind_.prepare) tables::unexamined(kind_.prepare());
            again = kind_.run();
        }
        const tables::ErrorCode stop = tables::exit_engine();
        const char* how = f == tk_test::Fault::ShortWrite  ? "a short write"
                          : f == tk_test::Fault::NoSpace   ? "no space"
                          : f == tk_test::Fault::SyncError ? "a sync error"
                                                           : "an I/O error";
        if (!hit) return fail_at(n, how, "the change made fewer calls than without faults");
        const std::string state = state_at_next_start();
        // A full disk fails only the writes that need new room.
        if (rc == tables::OK && f == tk_test::Fault::NoSpace) {
            if (state != "after") fail_at(n, how, "a change that returned OK is " + state);
            return;
        }
        if (rc == tables::OK) return fail_at(n, how, "the change returned OK");
        if (detail.empty()) return fail_at(n, how, "its error names no file: " + tables::error_text(rc));
        // A full disk may fail the rollback too, when it must grow a file
        // again: the engine breaks, and the next start (with room) rolls back.
        if (broken && f != tk_test::Fault::NoSpace)
            return fail_at(n, how, "the engine broke though its rollback could write");
        if (broken) {
            if (state != "before") fail_at(n, how, "after the engine broke: " + state);
            return;
        }
        if (!undone) return fail_at(n, how, "the failed change was not undone at once");
        if (again != rc && again != tables::OK)
            return fail_at(n, how, "the change made again failed: " + tables::error_text(again));
        if (stop != tables::OK && f != tk_test::Fault::NoSpace)
            return fail_at(n, how, "the engine stopped with " + tables::error_text(stop));
        const char* want = again == tables::OK ? "after" : "before";
        if (state != want) fail_at(n, how, state + (again == tables::OK ? " after the change made again" : ""));
    }

    // The disk dies at call n and stays dead. A change that had begun to
    // write (or to change the tables in memory) cannot be undone: the engine
    // must break and write nothing more, and the next start, on a disk that
    // works again, finds the change whole or rolls it back. One that failed
    // before it changed anything leaves the library as before.
    void die(long n) {
        ++out_.dead_disks;
        copy_directory(opt_.base, opt_.work);
        tk_test::FaultFileSystem fs(opt_.work);
        const tables::ErrorCode rc = start(fs, n, tk_test::Fault::DeadDisk);
        bool exists = false;
        const tables::ErrorCode later = tables::table_exists("BOOKHDR", &exists);
        const tables::ErrorCode stop = tables::exit_engine();
        if (rc == tables::OK) return fail_at(n, "a dead disk", "the change returned OK");
        const bool broken = later == tables::ERR_ROLLBACK_FAILED && stop == tables::ERR_ROLLBACK_FAILED;
        if (!broken) ++out_.unbroken;
        const std::string state = state_at_next_start();
        if (state != "before" && (!broken || state != "after"))
            fail_at(n, "a dead disk", broken ? state : "the engine did not break, and the library is " + state);
    }

    // The power goes at call n: the disk keeps what was synced, all of it
    // (seed 0) or torn.
    void cut(long n, int seed) {
        ++out_.power_cuts;
        copy_directory(opt_.base, opt_.work);
        tk_test::FaultFileSystem fs(opt_.work);
        const tables::ErrorCode rc = start(fs, n, tk_test::Fault::PowerCut);
        tables::unexamined(tables::exit_engine());  // the machine is off: its end fails
        tables::use_file_system(nullptr);
        fs.lose_power(uint64_t(seed) * 7919);
        const std::string how =
            seed == 0 ? "a power cut" : "a power cut with torn writes (seed " + std::to_string(seed) + ")";
        if (opt_.recovery_stride > 0 && n % opt_.recovery_stride == 0 && seed == 0) cut_recovery(n);
        const std::string state = state_at_next_start();
        if (state != "before" && state != "after") return fail_at(n, how.c_str(), state);
        if (rc == tables::OK && state != "after") return fail_at(n, how.c_str(), "a change that returned OK was lost");
        ++(state == "after" ? out_.kept : out_.undone);
    }

    // The start after the cut is cut in turn, at each of its calls and right
    // after its last (what it made durable is all that is left): the start
    // after that must find what an uncut one finds.
    void cut_recovery(long n) {
        const std::string crashed = opt_.work + ".crashed";
        copy_directory(opt_.work, crashed);
        const std::string want = state_at_next_start();
        copy_directory(crashed, opt_.work);
        long calls = 0;
        {
            tk_test::FaultFileSystem fs(opt_.work);
            tables::use_file_system(&fs);
            fs.arm();
            if (tables::ErrorCode e = tables::init_engine_at(opt_.work)) {
                fail_at(n, "a power cut", "the start after it failed: " + tables::error_text(e));
                return;
            }
            calls = fs.calls();
            if (tables::ErrorCode e = tables::exit_engine()) {
                fail_at(n, "a power cut", "the end of the start after it failed: " + tables::error_text(e));
                return;
            }
            tables::use_file_system(nullptr);
        }
        for (long m = 1; m <= calls + 1 && out_.failure.empty(); ++m) {
            ++out_.recovery_cuts;
            copy_directory(crashed, opt_.work);
            tk_test::FaultFileSystem fs(opt_.work);
            tables::use_file_system(&fs);
            fs.arm(m, tk_test::Fault::PowerCut);
            // Cut at its call m, the start and its end fail from there on:
            // the start after shows what they left.
            tables::unexamined(tables::init_engine_at(opt_.work));
            tables::unexamined(tables::exit_engine());
            tables::use_file_system(nullptr);
            fs.lose_power(uint64_t(m));
            const std::string state = state_at_next_start();
            if (state != want)
                fail_at(n, "a power cut",
                        "the start after it cut at its call " + std::to_string(m) + " left " + state +
                            ", an uncut one " + want);
        }
        copy_directory(crashed, opt_.work);
        std::filesystem::remove_all(crashed);
    }

    const ChangeKind& kind_;
    const Options& opt_;
    Outcome out_;
    Files before_, after_;
    Rows before_rows_, after_rows_;
};

inline Outcome run(const ChangeKind& kind, const Options& opt) { return Sweep(kind, opt).run(); }
inline Outcome run_end(const ChangeKind& kind, const Options& opt) { return Sweep(kind, opt).run_end(); }

}  // namespace sweep
