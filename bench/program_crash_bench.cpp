// The whole-program crash run at length: TKR killed at random moments while
// it stores lookup entries, books, authors and editions; prints the kills,
// the saves confirmed on screen and every broken promise.
//
// usage: program_crash_bench [--rounds N] [--seed S]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue/program_crash.h"

int main(int argc, char** argv) {
    int rounds = 250;
    unsigned long long seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
        else if (flag == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    }
    const crash_test::CrashReport report = crash_test::run_program_crashes(rounds, seed);
    std::printf("kills %d, saves confirmed on screen %d, faults %zu\n", report.kills, report.confirmed,
                report.faults.size());
    for (const std::string& fault : report.faults) std::printf("  %s\n", fault.c_str());
    return report.faults.empty() ? 0 : 1;
}
