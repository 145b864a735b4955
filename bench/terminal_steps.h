// What the benchmarks that drive the real programs in the pseudo-terminal
// share: giving up with the screen shown, waiting on the screen, timing a
// key to the screen that shows its effect, and the generated catalogue kept
// in a folder for later runs, and the list of sizes a run is given.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_data.h"
#include "harness/terminal.h"
#include "timing.h"

namespace bench_steps {

// "<program>: <what>" on standard error, and exit code 1.
[[noreturn]] inline void die(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

inline void wait(harness::Terminal& t, const std::function<bool()>& condition, const std::string& what) {
    if (!t.wait_until(condition, what, std::chrono::seconds(120)))
        die("timed out waiting for " + what + "\n" + t.screen_text());
}
inline void wait_text(harness::Terminal& t, const std::string& text) {
    wait(
        t, [&] { return t.contains(text); }, text);
}

// Milliseconds from the key to the screen that shows its effect, with the
// program waiting for the next key.
inline double timed(harness::Terminal& t, const std::function<void()>& key, const std::function<bool()>& done,
                    const std::string& what) {
    const auto t0 = bench_timing::Clock::now();
    key();
    wait(t, done, what);
    return bench_timing::ms_since(t0);
}

// The catalogue of that size in base/books-<books>, generated the first time.
inline std::string prepare_catalogue(const std::string& base, const bench_data::CatalogueSize& size, uint64_t seed) {
    const std::string dir = base + "/books-" + std::to_string(size.books);
    if (std::filesystem::exists(dir + "/SETUP.DB")) return dir;
    std::filesystem::create_directories(dir);
    const auto t0 = bench_timing::Clock::now();
    bench_data::write_catalogue(dir, size, seed);
    std::printf("generated %d books in %.1f s\n", size.books, bench_timing::ms_since(t0) / 1000);
    return dir;
}

// "10000,100000,150000" as numbers.
inline std::vector<int> parse_list(const char* s) {
    std::vector<int> out;
    for (const char* p = s; *p;) {
        out.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return out;
}

// The flags of a benchmark run over catalogue sizes: --books 1000,10000
// (the sizes), --rounds N, and --dir DIR, where the generated catalogues are
// kept for later runs; without it they go in a temporary folder named after
// the program, which the caller removes when `keep` is false. Any other
// flag, no size or no round gives up.
struct SizeRun {
    std::vector<int> sizes;
    int rounds;
    std::string dir;
    bool keep;
};
inline SizeRun parse_size_run(int argc, char** argv, std::vector<int> sizes, int rounds) {
    SizeRun run{std::move(sizes), rounds, "", false};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--books") run.sizes = parse_list(argv[i + 1]);
        else if (flag == "--rounds") run.rounds = std::atoi(argv[i + 1]);
        else if (flag == "--dir") run.dir = argv[i + 1];
        else die("unknown flag " + flag);
    }
    if (run.sizes.empty() || run.rounds < 1) die("no sizes or rounds");
    run.keep = !run.dir.empty();
    if (!run.keep)
        run.dir = std::filesystem::temp_directory_path() /
                  (std::string(program_invocation_short_name) + "-" + std::to_string(::getpid()));
    return run;
}

}  // namespace bench_steps
