// install's help codes and texts: the lines show_help writes in the message
// window for each code, and the program's title on the title line. The
// installation's progress codes are those of the table definitions
// (tables/catalogue_tables.h).
#pragma once

#include <span>

#include "app/desktop.h"
#include "app/messages.h"

namespace setup {

enum HelpCode : int {
    HELP_MENU = app::HELP_MENU,
    HELP_LICENSEE_EDITOR = 3,
    HELP_EXIT = app::HELP_EXIT,
};

// The help table of install, for Desktop::help.
extern const std::span<const app::HelpLines> SETUP_HELP;

inline constexpr const char* SETUP_TITLE = " Tomekeeper Setup, V 2.0";

// Item help that more than one menu shows.
inline constexpr const char* EXIT_ITEM_HELP = "Exit Tomekeeper Setup, and enter DOS";
inline constexpr const char* RETURN_ITEM_HELP = "Return to the Tomekeeper Setup Main Menu";

}  // namespace setup
