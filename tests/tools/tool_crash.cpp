/*
 * Runs the real tool binary in child processes and compares what a killed run leaves behind with
 * what an undisturbed one produces. Both entry functions first time whole runs of a command, then
 * in each round start it again, kill it somewhere within that span and inspect the result,
 * counting outcomes in a CrashReport and adding a fault for each mismatch. Imports are judged by
 * their exported CSV text, backups byte by byte against the live source directory. A seed fixes
 * the chosen delays, not the point in the tool's work where a kill lands.
 */
#include "tool_crash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "csv.h"
#include "support/formatted.h"
#include "support/temp_dir.h"
#include "tool_run.h"

namespace tool_crash {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// tkr-tool -C dir with the arguments, started; its output discarded.
pid_t start(const std::string& dir, const std::vector<std::string>& args) {
    // The caller gets the child's pid and must reap it through finished(). The child never returns
    // from here: it becomes the tool, or leaves with 127 when execv fails.
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::vector<std::string> all = {TK_BIN "/tkr-tool", "-C", dir};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers reach into the strings of `all`, which must not change or go away before
    // execv; execv also needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Not through stdio, whose buffers are the parent's.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Waits for it: true when it ended by itself with exit code 0.
bool finished(pid_t pid, bool* killed) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A run ended by a signal other than SIGKILL gives false here and leaves `killed` false too,
    // as does a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How long one run of the command takes, the median of three.
Clock::duration run_time(const std::function<void()>& prepare, const std::string& dir,
                         const std::vector<std::string>& args) {
    std::vector<Clock::duration> times;
    for (int i = 0; i < 3; ++i) {
        // Prepared before each run and outside the timed span. Nothing is cleaned up afterwards,
        // so the third run's result stays for the caller to use.
        prepare();
        const auto begin = Clock::now();
        bool killed = false;
        finished(start(dir, args), &killed);
        times.push_back(Clock::now() - begin);
    }
    std::sort(times.begin(), times.end());
    // The middle of three sorted times, so that one slow run does not count: 40, 42 and 90 ms give
    // 42.
    return times[1];
}

// Runs the command and kills it with SIGKILL at a random moment up to a
// little past its usual end. True when it finished first.
bool run_and_kill(const std::string& dir, const std::vector<std::string>& args, Clock::duration usual,
                  std::mt19937_64& random, CrashReport& report) {
    // Multiplied before dividing, since 13 / 10 alone would be 1 in whole numbers. A usual 20000
    // µs gives delays from 0 to 26001, so some kills come after the end.
    const long long most = std::chrono::duration_cast<std::chrono::microseconds>(usual).count() * 13 / 10 + 1;
    const auto moment = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, most)(random));
    const pid_t pid = start(dir, args);
    // A child that ends during the sleep stays unreaped until finished(), so its pid cannot be
    // reused, the late kill does nothing and its exit status is kept.
    std::this_thread::sleep_for(moment);
    ::kill(pid, SIGKILL);
    bool killed = false;
    const bool done = finished(pid, &killed);
    // A run that failed by itself enters neither counter, so the two may add up to less than the
    // rounds.
    if (killed) ++report.killed;
    else if (done) ++report.finished;
    return done && !killed;
}

std::string export_of(const std::string& dir) { return tk_test::tool(dir, {"export"}).out; }

// A new set of books for round r: the demo library's rows, each title
// given the round's mark.
std::string books_of_round(const std::vector<tool::CsvRecord>& demo, int round) {
    std::string csv = tool::csv_record(demo[0]);
    // Row 0 is the column header and stays unmarked.
    for (size_t i = 1; i < demo.size(); ++i) {
        tool::CsvRecord row = demo[i];
        // The mark makes titles differ from round to round. With "R12 " a title has at most 44
        // characters.
        row[0] = tk_test::formatted("R%d ", round) + row[0].substr(0, 40);
        csv += tool::csv_record(row);
    }
    return csv;
}

// The catalogue's own files of a demo directory (its engine files aside).
std::set<std::string> table_files(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("TOMEKEEP.", 0) != 0) names.insert(e.path().filename().string());
    return names;
}

// "" when the directory holds exactly the source's table files, each the
// same; else what differs.
std::string whole_directory(const std::string& copy, const std::string& source) {
    const std::set<std::string> names = table_files(source);
    std::set<std::string> copied;
    for (const auto& e : fs::directory_iterator(copy)) copied.insert(e.path().filename().string());
    // The copy's names are taken unfiltered, so a stray engine file in it counts as a difference
    // too.
    if (copied != names) return "its files are not the catalogue's";
    for (const std::string& n : names)
        if (tk_test::read_file(copy + "/" + n) != tk_test::read_file(source + "/" + n)) return n + " differs";
    return "";
}

// "" when the archive holds the folder `folder` and in it exactly the
// source's table files, each the same, and ends as an archive does.
std::string whole_archive(const std::string& archive, const std::string& folder, const std::string& source) {
    const std::string bytes = tk_test::read_file(archive);
    std::set<std::string> members;
    size_t at = 0;
    bool folder_seen = false;
    for (;;) {
        if (at + 512 > bytes.size()) return "it ends inside a header";
        const std::string header = bytes.substr(at, 512);
        // The first zero block ends the members; `at` stays on it for the end check below.
        if (header == std::string(512, '\0')) break;
        // A name that fills its 100 bytes has no terminating zero, so the search may run into
        // later fields and is capped.
        const std::string name = header.substr(0, header.find('\0') < 100 ? header.find('\0') : 100);
        const std::string prefix = header.substr(345, header.find('\0', 345) - 345);
        // The size is octal text: "00000001750" is 1000 bytes.
        const size_t size = std::stoul(header.substr(124, 11), nullptr, 8);
        at += 512;
        if (header[156] == '5') {
            if (name != folder + "/") return "a folder " + name;
            folder_seen = true;
            continue;
        }
        if (prefix != folder) return "a member outside the folder: " + prefix + "/" + name;
        if (at + size > bytes.size()) return name + " is cut short";
        if (bytes.substr(at, size) != tk_test::read_file(source + "/" + name)) return name + " differs";
        members.insert(name);
        // Contents are padded to whole blocks: 1000 bytes advance by 1024, 512 by 512, and 0 by
        // nothing.
        at += (size + 511) / 512 * 512;
    }
    if (!folder_seen) return "no folder";
    if (bytes.size() < at + 1024 || bytes.substr(at, 1024) != std::string(1024, '\0')) return "no end";
    return members == table_files(source) ? "" : "its files are not the catalogue's";
}

}  // namespace

CrashReport run_import_crashes(int rounds, uint64_t seed) {
    CrashReport report;
    std::mt19937_64 random(seed);
    tk_test::TempDir work;
    // `demo` supplies the rows, `cat` suffers the kills and carries its state from round to round,
    // and `ref` is where the same import runs undisturbed.
    const std::string demo = work.file("demo"), cat = work.file("catalogue"), ref = work.file("reference");
    fs::create_directory(demo);
    fs::create_directory(cat);
    if (tk_test::tool(demo, {"demo"}).code != 0 || tk_test::tool(cat, {"init"}).code != 0) {
        report.faults.push_back("the catalogues could not be made");
        return report;
    }
    std::vector<tool::CsvRecord> demo_rows;
    std::vector<int> lines;
    std::string error;
    tool::parse_csv(export_of(demo), &demo_rows, &lines, &error);
    const std::string in = work.file("in.csv");
    for (int r = 1; r <= rounds; ++r) {
        ++report.rounds;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the tool reads it.
        std::ofstream(in, std::ios::binary) << books_of_round(demo_rows, r);
        // The catalogue before, and after the whole import, made on a copy.
        const std::string before = export_of(cat);
        auto copy = [&] {
            fs::remove_all(ref);
            fs::copy(cat, ref, fs::copy_options::recursive);
        };
        // Each timed import starts from a fresh copy of `cat`, so `ref` ends up with this round's
        // rows imported exactly once.
        const Clock::duration usual = run_time(copy, ref, {"import", in});
        const std::string after = export_of(ref);
        // With both states equal, the comparisons below could not tell a lost import from a whole
        // one.
        if (after == before) report.faults.push_back("round " + std::to_string(r) + ": the import added nothing");

        const bool done = run_and_kill(cat, {"import", in}, usual, random, report);
        const std::string now = export_of(cat);
        const std::string round = "round " + std::to_string(r) + ": ";
        if (now != before && now != after)
            report.faults.push_back(round + "the catalogue is neither as before the import nor with all of it");
        if (done && now != after) report.faults.push_back(round + "a finished import is not all there");
        // All rows are there although the run did not end with success, as when the kill falls
        // between storing them and exiting.
        if (!done && now == after) ++report.whole_when_killed;
        if (tk_test::tool(cat, {"check"}).code != 0) report.faults.push_back(round + "check finds damage");
    }
    return report;
}

CrashReport run_backup_crashes(int rounds, uint64_t seed) {
    CrashReport report;
    std::mt19937_64 random(seed);
    tk_test::TempDir work;
    const std::string demo = work.file("demo");
    fs::create_directory(demo);
    if (tk_test::tool(demo, {"demo"}).code != 0) {
        report.faults.push_back("the demo library could not be made");
        return report;
    }
    const std::string probe = work.file("probe");
    // Removes both kinds of output, so each timed backup starts without an earlier one; a missing
    // path is no error to remove_all.
    auto clear = [&] {
        fs::remove_all(probe);
        fs::remove_all(probe + ".tar");
    };
    // Indexed by `tar`: 0 is a directory, 1 an archive. One measurement serves all rounds, as they
    // all back up the same library.
    const Clock::duration usual[2] = {run_time(clear, demo, {"backup", probe}),
                                      run_time(clear, demo, {"backup", "--tar", probe + ".tar"})};
    for (int r = 1; r <= rounds; ++r) {
        ++report.rounds;
        const bool tar = r % 2 == 0;
        // Round 1 writes "b1", round 2 "b2.tar". The name without ".tar" is also the folder
        // expected inside the archive.
        const std::string name = tk_test::formatted("b%d", r), dest = work.file(name + (tar ? ".tar" : ""));
        const std::vector<std::string> args =
            tar ? std::vector<std::string>{"backup", "--tar", dest} : std::vector<std::string>{"backup", dest};
        const bool done = run_and_kill(demo, args, usual[tar], random, report);
        const std::string round = "round " + std::to_string(r) + ": ";
        // Whatever stands under the final name must be whole, even after a kill; its absence is a
        // fault only when the run finished.
        if (fs::exists(dest)) {
            if (!done) ++report.whole_when_killed;
            const std::string why = tar ? whole_archive(dest, name, demo) : whole_directory(dest, demo);
            if (!why.empty()) report.faults.push_back(round + dest + " is not whole: " + why);
        } else if (done) {
            report.faults.push_back(round + "a finished backup is not there");
        }
        if (fs::exists(dest + ".part")) ++report.parts_left;
        fs::remove_all(dest + ".part");
        fs::remove_all(dest);
        // The source is checked as well, since a killed backup must not harm the library it reads.
        if (tk_test::tool(demo, {"check"}).code != 0) report.faults.push_back(round + "check finds damage");
    }
    return report;
}

}  // namespace tool_crash
