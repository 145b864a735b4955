// The long crash run: many more kills of a writing process than the test
// makes, each followed by the full check of the table and its indexes.
//
// usage: engine_crash_bench [--kills N] [--seed S] [--dir DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tables/crash_scenario.h"

int main(int argc, char** argv) {
    crash::Options opt;
    opt.kills = 500;
    opt.seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--kills") opt.kills = std::atoi(argv[i + 1]);
        else if (a == "--seed") opt.seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--dir") opt.dir = argv[i + 1];
        else {
            std::fprintf(stderr, "engine_crash_bench: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const bool own_dir = opt.dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/tk-crash-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 2;
        opt.dir = tmpl;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const crash::Outcome out = crash::run(opt);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d kills (%d with the step in flight found whole), %ld steps survived, %.1f s%s%s\n", out.kills,
                out.in_flight_kept, out.steps, s, out.failure.empty() ? "" : ", FAILED: ", out.failure.c_str());
    if (own_dir && out.failure.empty()) std::filesystem::remove_all(opt.dir);
    else if (!out.failure.empty()) std::printf("directory kept: %s\n", opt.dir.c_str());
    return out.failure.empty() ? 0 : 1;
}
