// TKR, the catalogue program: works on the tables of the current directory and
// takes no arguments.
#include "catalogue/program.h"
#include "screen/terminal.h"

int main() {
    // Lives until the process ends: the menus' routines refer to it.
    static catalogue::Program program;
    screen::start_terminal();
    catalogue::start_up(program);
    catalogue::run_main_loop(program);
}
