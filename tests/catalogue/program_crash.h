// The whole-program crash run: TKR in the pseudo-terminal enters lookup
// entries through the editors and through lookup fields, books with their
// authors and editions, and is killed with SIGKILL at a random moment; after
// each kill the next start must find every entry whose save had finished on
// screen, no two entries of a lookup table sharing a code, and no counter
// below a code in use. The suite runs a few rounds, the benchmark hundreds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crash_test {

struct CrashReport {
    int rounds = 0;
    int kills = 0;
    int confirmed = 0;                // saves seen finished on screen, all kept
    std::vector<std::string> faults;  // each broken promise, with its round
};

// Runs the rounds on one catalogue in a fresh directory; deterministic in
// what it types for a seed (the kill moments follow the machine's timing).
CrashReport run_program_crashes(int rounds, uint64_t seed);

}  // namespace crash_test
