// tkr-tool killed with SIGKILL at random moments of `import` and of
// `backup`: an import is all or nothing (the next start finds the
// catalogue as it was before it, or with every row of it), and a backup is
// never left unfinished under its final name (DEST, or FILE of --tar, is
// either missing or a whole copy of the catalogue; only DEST.part may
// stay). The suite runs a few rounds, the benchmark hundreds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_crash {

struct CrashReport {
    int rounds = 0;
    int killed = 0;                   // runs the kill stopped
    int finished = 0;                 // runs done before the kill came
    int whole_when_killed = 0;        // killed runs whose work was whole all the same
    int parts_left = 0;               // backups that left DEST.part (or FILE.part)
    std::vector<std::string> faults;  // each broken promise, with its round
};

// `rounds` imports of a new set of books each, into one catalogue.
CrashReport run_import_crashes(int rounds, uint64_t seed);
// `rounds` backups of the demo library, directories and archives in turn.
CrashReport run_backup_crashes(int rounds, uint64_t seed);

}  // namespace tool_crash
