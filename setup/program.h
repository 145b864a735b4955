// The setup program's program-wide state and its actions. main.cpp owns the
// one Program; every screen and action gets it by reference.
#pragma once

#include "app/desktop.h"
#include "catalogue/rules/settings_row.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace setup {

struct Program {
    // Colours, help table, display, background and message window handles.
    app::Desktop desk;
    // SETUP's table, record buffer and field handles, open from start-up to the exit.
    tables::installation::SettingsTable SETUP;
    // The settings row in memory: licensee, code counters, colours, printer
    // port. A value the row cannot give keeps its built-in one, as in TKR.
    tables::installation::Settings settings = tables::installation::builtin_settings();

    int main_menu = -1;
    int port_menu = -1;
    int exit_menu = -1;
};

// SETUP created with its built-in row when missing (or given that row when it
// has none), opened for the rest of the run and loaded into program.settings
// and the desktop's colours. An engine error ends in fatal_error "SETUP".
void prepare_settings(Program& program);

// Goes to the settings row, reads it, lets `put` change one field of the record
// buffer and writes the row back (catalogue::update_settings_field); every
// other field keeps its stored value. When a step fails, the row is left as
// stored and a message box shows `refused` (a beep and a key wait). True when
// the row is stored.
bool store_settings_field(Program& program, tables::FieldHandle field, const catalogue::SettingsChange& put,
                          const char* refused);

// Menu action of "1. Install Data Files": creates the missing catalogue tables
// and keys all seven, its progress in the message window; a stop ends in
// fatal_error with the step's label. Returns 0.
int install_data_files(Program& program);

// Menu action of "2. Edit Licensee Name". Returns 0.
int edit_licensee(Program& program);

// The port selection menu, defined once; its items store LPT1: to LPT5:.
int define_port_menu(Program& program);
// Stores port `item` (1 to 5) in PRNPORT of the settings row; a refused
// store is reported and leaves the port as it was. Returns -1.
int choose_port(Program& program, int item);

}  // namespace setup
