// Whether a process the test started through a command is still there.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tk_test {

// Whether the process whose pid the file holds (on its first line) still
// runs; a zombie that nobody has reaped yet does not.
inline bool process_running(const std::string& pid_file) {
    const std::string held = read_file(pid_file);
    const std::string stat = read_file("/proc/" + held.substr(0, held.find('\n')) + "/stat");
    const std::size_t state = stat.rfind(')');
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

}  // namespace tk_test
