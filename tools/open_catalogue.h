// The catalogue's eight tables opened for a command, checked as the
// programs check them, for reading or writing.
#pragma once

#include <string>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/code_counter.h"
#include "catalogue/rules/lookup_entry.h"
#include "tables/catalogue_tables.h"
#include "tables/engine.h"
#include "tables/installation.h"

namespace tool {

// The catalogue's eight tables, open on their primary keys with a record
// buffer each (BOOKHDR also on its TITLE index), as the tools read and write
// them.
struct Catalogue {
    tables::installation::SettingsTable setup;
    tables::installation::Settings settings{};
    catalogue::BookTables books;
    tables::TableHandle by_title = -1;    // BOOKHDR in title order
    catalogue::LookupHandles lookups[4];  // by kind: CATLKP, PUBLKP, COVLKP, LOCLKP
    catalogue::LookupHandles by_code[4];  // the same on the index of LKP_CODE
    catalogue::CodeCounter counters[4];   // their SETUP counters
};
// Opens one of the catalogue's tables and each of its indexes as the
// programs do, which reads and checks their files, and verifies its rows:
// "" when they are sound, else what is wrong, naming the file
// ("DIR/BOOKHDR.DB: <engine text> (<detail>)").
std::string table_files_problem(const std::string& dir, const tables::catalogue_tables::TableDef& def);

// Opens them and reads the settings row, every value of it; creates nothing.
// Reports on stderr and returns the engine's code on failure
// (ERR_FILE_NOT_FOUND for a table that is missing, ERR_FIELD_NOT_FOUND for
// one whose fields do not stand where the definitions put them:
// check_defined_fields). The engine must be started on `dir`
// (data_directory.h).
tables::ErrorCode open_catalogue(const std::string& dir, Catalogue* c);

}  // namespace tool
