// The full-length fault and power-cut sweeps: every kind of change of the
// sweep test, on a larger library (two index levels), with more torn power
// cuts at each file call and, at every fourth call, the start after a whole
// cut cut in turn at each of its own calls; then the engine's end after each
// kind of change, cut at each of its calls. Prints each kind's counts and
// ends with 1 on the first failure.
//
// usage: engine_fault_bench [--books N] [--torn-seeds S] [--recovery-stride K] [--dir DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tables/fault_sweep.h"

int main(int argc, char** argv) {
    sweep::Options opt;
    opt.books = 2000;
    opt.torn_seeds = 16;
    opt.recovery_stride = 4;
    std::string dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--books") opt.books = std::atoi(argv[i + 1]);
        else if (a == "--torn-seeds") opt.torn_seeds = std::atoi(argv[i + 1]);
        else if (a == "--recovery-stride") opt.recovery_stride = std::atoi(argv[i + 1]);
        else if (a == "--dir") dir = argv[i + 1];
        else {
            std::fprintf(stderr, "engine_fault_bench: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/tk-fault-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 2;
        dir = tmpl;
    }
    opt.base = dir + "/base";
    opt.work = dir + "/work";
    long runs = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const sweep::ChangeKind& kind : sweep::change_kinds()) {
        std::filesystem::remove_all(opt.base);
        std::filesystem::create_directory(opt.base);
        const auto k0 = std::chrono::steady_clock::now();
        const sweep::Outcome out = sweep::run(kind, opt);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - k0).count();
        std::printf("%-50s %4ld calls: %5ld faults, %4ld dead disks, %5ld power cuts (%ld kept, %ld undone), "
                    "%6ld cuts of the start after one, %.1f s\n",
                    kind.name, out.calls, out.faults, out.dead_disks, out.power_cuts, out.kept, out.undone,
                    out.recovery_cuts, s);
        runs += out.faults + out.dead_disks + out.power_cuts + out.recovery_cuts;
        if (!out.failure.empty()) {
            std::printf("FAILED: %s\ndirectory kept: %s\n", out.failure.c_str(), dir.c_str());
            return 1;
        }
    }
    // The engine's end after each kind of change, cut at each of its calls.
    for (const sweep::ChangeKind& kind : sweep::change_kinds()) {
        std::filesystem::remove_all(opt.base);
        std::filesystem::create_directory(opt.base);
        const sweep::Outcome out = sweep::run_end(kind, opt);
        std::printf("the end after %-36s %4ld calls: %5ld faults, %4ld dead disks, %5ld power cuts\n", kind.name,
                    out.calls, out.faults, out.dead_disks, out.power_cuts);
        runs += out.faults + out.dead_disks + out.power_cuts;
        if (!out.failure.empty()) {
            std::printf("FAILED: %s\ndirectory kept: %s\n", out.failure.c_str(), dir.c_str());
            return 1;
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%ld runs, nothing lost, %.1f s\n", runs, s);
    if (own_dir) std::filesystem::remove_all(dir);
    return 0;
}
