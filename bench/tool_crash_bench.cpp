// The tool's crash run at length: tkr-tool import and backup killed with
// SIGKILL at random moments; prints the kills, the runs that finished first,
// the temporaries left behind and every broken promise.
//
// usage: tool_crash_bench [--rounds N] [--seed S]   (N rounds of each)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/tool_crash.h"

int main(int argc, char** argv) {
    int rounds = 300;
    unsigned long long seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
        else if (flag == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    }
    size_t faults = 0;
    for (const char* what : {"import", "backup"}) {
        const auto begin = std::chrono::steady_clock::now();
        const tool_crash::CrashReport report = what == std::string("import")
                                                   ? tool_crash::run_import_crashes(rounds, seed)
                                                   : tool_crash::run_backup_crashes(rounds, seed);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        std::printf("%s: rounds %d, killed %d (whole all the same %d), finished first %d, temporaries left %d, "
                    "faults %zu (%.0f s)\n",
                    what, report.rounds, report.killed, report.whole_when_killed, report.finished, report.parts_left,
                    report.faults.size(), seconds);
        std::fflush(stdout);
        for (const std::string& fault : report.faults) std::printf("  %s\n", fault.c_str());
        faults += report.faults.size();
    }
    return faults == 0 ? 0 : 1;
}
