// The terminal back end: the virtual screen shown through ncursesw, the
// terminal's keys turned into the kit's key codes.
#pragma once

#include <cstdio>
#include <memory>

#include "screen/kit.h"

namespace screen {

// Makes the display of the process's terminal and installs it (use_display).
// A program's main calls it first. From then on the terminal is given back
// whenever the program ends: by leave_program, by exit, after close_display,
// and after SIGHUP, SIGTERM, SIGINT or SIGQUIT, which end the program through the
// termination routine (set_termination_routine) with exit code 1. Without a
// usable terminal it prints why on standard error and exits with 1.
void start_terminal();

// A terminal display on other streams, of the terminal type named (nullptr:
// $TERM), without signal handling; nullptr when the terminal cannot be set up.
// Measurements draw through it into /dev/null.
std::unique_ptr<Display> make_terminal_display(const char* terminal_type, FILE* output, FILE* input);

}  // namespace screen
