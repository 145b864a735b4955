#include "catalogue/help.h"

namespace catalogue {

namespace {

constexpr const char* ENTRY_HELP_0 = "Press <ESC> when done with this screen";
constexpr const char* ENTRY_HELP_1 = "<F6> Delete <F9> Clear <F10> Save <PGUP,PGDN> Select Entry";

const app::HelpLines catalogue_help[] = {
    app::MENU_HELP_LINES,
    {HELP_BOOK_SCREEN,
     {"<F2> Edition Screen <F3> Authors Screen <F4> Search",
      "<F5> Find Book <F6> Delete <F9> Clear <F10> Save <PGUP,PGDN> Select Book", nullptr}},
    {HELP_ENTRY_SCREEN, {ENTRY_HELP_0, ENTRY_HELP_1, nullptr}},
    app::EXIT_HELP_LINES,
    {HELP_LOOKUP_EDITOR, {ENTRY_HELP_0, ENTRY_HELP_1, nullptr}},
    {HELP_SEARCH,
     {"Type any words of the book, then <ENTER>; <ENTER> again loads the book",
      "<UP,DOWN,PGUP,PGDN> Select Book <ESC> Back to the Book Screen", nullptr}},
    {HELP_OPENING_BOOKHDR, {nullptr, "Opening Book Header Information file...", nullptr}},
    {HELP_OPENING_BOOKDET, {nullptr, "Opening Book Edition Information file...", nullptr}},
    {HELP_OPENING_BOOKAUTH, {nullptr, "Opening Book Author Information file...", nullptr}},
    {HELP_OPENING_PUBLKP, {nullptr, "Opening Publisher Lookup file...", nullptr}},
    {HELP_OPENING_LOCLKP, {nullptr, "Opening Location Lookup file...", nullptr}},
    {HELP_OPENING_CATLKP, {nullptr, "Opening Category Lookup file...", nullptr}},
    {HELP_OPENING_COVLKP, {nullptr, "Opening Cover Type Lookup file...", nullptr}},
};

}  // namespace

const std::span<const app::HelpLines> CATALOGUE_HELP{catalogue_help};

}  // namespace catalogue
