// curses names its terminal type struct screen, the name of the kit's namespace.
#define screen curses_screen
#include <curses.h>
#include <term.h>
#undef screen
#include <unistd.h>

#include "screen/terminal_check.h"

#include <cstdlib>

namespace screen {

namespace {

constexpr const char* SET_TERM = " Set TERM to the type of your terminal, for example TERM=xterm-256color.";

}  // namespace

std::string terminal_problem() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return "standard input and output must be one.";
    const char* term = std::getenv("TERM");
    if (!term || !*term) return std::string("TERM is not set.") + SET_TERM;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK)
        return "TERM=" + std::string(term) + " is a terminal type this system does not know." + SET_TERM;
    const char* cup = tigetstr("cup");
    const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) return "TERM=" + std::string(term) + " names a terminal that cannot place the cursor." + SET_TERM;
    return "";
}

}  // namespace screen
