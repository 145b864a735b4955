// Whether the process's terminal can show the screens; part of the terminal
// back end (terminal.cpp), apart because it needs curses' terminfo header,
// whose macros clash with the kit's names.
#pragma once

#include <string>

namespace screen {

// Why the screens cannot be shown, or "" when they can: standard input and
// output must be a terminal, and TERM must name a terminal type this system
// knows that can place the cursor. The text says what to set.
std::string terminal_problem();

}  // namespace screen
