// TKR, the catalogue program: works on the tables of the current directory.
// --help and --version answer on standard output without starting; any other
// argument is ignored.
#include <cstdio>
#include <cstring>

#include "app/companions.h"
#include "app/desktop.h"
#include "catalogue/program.h"
#include "screen/terminal.h"

namespace {

void print_usage() {
    std::printf("usage: TKR [--help | --version]\n\n"
                "The catalogue of a book collection, kept in the tables of the current directory.\n"
                "%s.\n\n"
                "F10 saves, F5 finds, F1 lists a lookup's entries, Esc goes back; Esc in the\n"
                "Main Menu and then 1 leaves. See TKR(1).\n",
                app::install_hint().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_usage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("TKR (Tomekeeper) %s\n", TOMEKEEPER_VERSION);
            return 0;
        }
    }
    // Lives until the process ends: the menus' routines refer to it.
    static catalogue::Program program;
    screen::set_program_name(app::SYSTEM_NAME);
    screen::start_terminal();
    catalogue::start_up(program);
    catalogue::run_main_loop(program);
}
