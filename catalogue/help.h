// TKR's help codes and texts: the lines show_help writes in the message window
// for each code, and the program's title on the title line.
#pragma once

#include <span>

#include "app/desktop.h"
#include "app/messages.h"

namespace catalogue {

enum HelpCode : int {
    HELP_MENU = app::HELP_MENU,  // menus, and screens on their way back to one
    HELP_BOOK_SCREEN = 2,
    HELP_ENTRY_SCREEN = 3,  // edition and author screens
    HELP_EXIT = app::HELP_EXIT,
    HELP_LOOKUP_EDITOR = 5,
    HELP_SEARCH = 6,  // the book screen's search window
    HELP_OPENING_BOOKHDR = 11,
    HELP_OPENING_BOOKDET = 12,
    HELP_OPENING_BOOKAUTH = 13,
    HELP_OPENING_PUBLKP = 15,
    HELP_OPENING_LOCLKP = 16,
    HELP_OPENING_CATLKP = 17,
    HELP_OPENING_COVLKP = 18,
};

// The help table of TKR, for Desktop::help.
extern const std::span<const app::HelpLines> CATALOGUE_HELP;

inline constexpr const char* CATALOGUE_TITLE = " Tomekeeper, V 2.0";

}  // namespace catalogue
