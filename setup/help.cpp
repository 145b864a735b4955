#include "setup/help.h"

#include "tables/catalogue_tables.h"

namespace setup {

namespace {

namespace ct = tables::catalogue_tables;

const app::HelpLines setup_help[] = {
    app::MENU_HELP_LINES,
    {HELP_LICENSEE_EDITOR,
     {"Press <F5> to restore the default licensee", "<ESC> Exit without changes <F9> Clear <F10> Save", nullptr}},
    app::EXIT_HELP_LINES,
    {ct::HELP_EXAMINING, {nullptr, "Examining disk for old information...", nullptr}},
    {ct::BOOKHDR.create_help, {nullptr, "Creating Book Header Information file...", nullptr}},
    {ct::BOOKDET.create_help, {nullptr, "Creating Book Edition Information file...", nullptr}},
    {ct::BOOKAUTH.create_help, {nullptr, "Creating Book Author Information file...", nullptr}},
    {ct::PUBLKP.create_help, {nullptr, "Creating Publisher Lookup file...", nullptr}},
    {ct::LOCLKP.create_help, {nullptr, "Creating Location Lookup file...", nullptr}},
    {ct::CATLKP.create_help, {nullptr, "Creating Category Lookup file...", nullptr}},
    {ct::COVLKP.create_help, {nullptr, "Creating Cover Type Lookup file...", nullptr}},
    {ct::BOOKHDR.keys_help, {nullptr, "Creating Book Header Index files...", nullptr}},
    {ct::BOOKDET.keys_help, {nullptr, "Creating Book Edition Index files...", nullptr}},
    {ct::BOOKAUTH.keys_help, {nullptr, "Creating Book Author Index file...", nullptr}},
    {ct::PUBLKP.keys_help, {nullptr, "Creating Publisher Index file...", nullptr}},
    {ct::LOCLKP.keys_help, {nullptr, "Creating Location Index file...", nullptr}},
    {ct::CATLKP.keys_help, {nullptr, "Creating Category Index file...", nullptr}},
    {ct::COVLKP.keys_help, {nullptr, "Creating Cover Type Index file...", nullptr}},
};

}  // namespace

const std::span<const app::HelpLines> SETUP_HELP{setup_help};

}  // namespace setup
