// What the commands of tkr-tool share: the data directory and its engine,
// errors on standard error, the progress line, text between code page 437 and
// UTF-8, and the catalogue's tables opened for reading or writing.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "tables/engine.h"
#include "tables/catalogue_tables.h"
#include "tables/installation.h"

namespace tool {

// Exit codes.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// "tkr-tool: <message>" on standard error; returns EXIT_FAILED.
int fail(const std::string& message);

// "<file>: <the system's reason for errno>" ("books.csv: No such file or
// directory").
std::string system_error(const std::string& file, int error);

// Text from a file for a message: control characters shown as escapes
// ("\x1b", "\x00"; the C1 controls as "\u009b"), so that they neither act
// on the terminal nor cut the message short.
std::string printable(std::string_view text);

// The data directory's path for a file in it.
std::string in_directory(const std::string& dir, const std::string& file);

// The engine started on the data directory for the life of the object, with
// its lock: refused while TKR, install or another tkr-tool works there.
// `to_read`: started to look only (init_engine_to_read), changing nothing.
class Engine {
public:
    explicit Engine(const std::string& dir, bool to_read = false);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // 0 when started; else the engine's code, already reported on stderr.
    tables::ErrorCode status() const { return status_; }
    // Started to read: what the log a crash left holds ("" for none).
    const std::string& log() const { return log_; }

private:
    tables::ErrorCode status_;
    std::string log_;
};

// "<where>: <engine text>", then " (<detail>)" when the engine named a file
// to blame (error_detail).
std::string engine_error(const std::string& where, tables::ErrorCode code, const std::string& detail);
// The name on disk of the table's .DB file in the data directory, in
// whatever case it has there (bookhdr.db for BOOKHDR); NAME.DB when there
// is none.
std::string data_file_name(const std::string& dir, const std::string& table);
// What mends the error of a catalogue table ("; ..."), "" when nothing the
// tool knows does: the installation builds its indexes again.
std::string mend_of(const std::string& table, tables::ErrorCode code);
// Reports an engine error about one table ("DIR/bookhdr.db: <engine
// text>", its file named as on disk), with the file the engine names for
// the last call's error, if any, and what mends it.
int table_error(const std::string& dir, const std::string& table, tables::ErrorCode code);

// A progress line on standard error for work that takes over a second, when
// standard error is a terminal; it is cleared when the work is done.
class Progress {
public:
    Progress(const char* what, long total);
    ~Progress();
    void step(long done);

private:
    const char* what_;
    long total_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

// Code page 437 bytes as UTF-8.
std::string to_utf8(std::string_view cp437);
// UTF-8 as code page 437 bytes: false when the text is no UTF-8 or holds a
// character code page 437 lacks (*bad is then that character, as UTF-8).
bool to_cp437(std::string_view utf8, std::string* cp437, std::string* bad);
// Whether the bytes are UTF-8.
bool is_utf8(std::string_view bytes);
// Where the first byte that is no UTF-8 starts; npos when there is none.
size_t first_non_utf8(std::string_view bytes);

// The permissions a file made from these tables may have: the read and
// write bits that each of their .DB files has (0666 when none is found), so
// that what the tool writes is never more readable than what it read.
mode_t permissions_of_tables(const std::string& dir, const std::vector<std::string>& tables);
// The same of the catalogue's eight tables.
mode_t permissions_of_catalogue(const std::string& dir);

// The catalogue's eight tables, open on their primary keys with a record
// buffer each (BOOKHDR also on its TITLE index), as the tools read and write
// them.
struct Catalogue {
    tables::installation::SettingsTable setup;
    tables::installation::Settings settings{};
    catalogue::BookTables books;
    tables::TableHandle by_title = -1;        // BOOKHDR in title order
    catalogue::LookupHandles lookups[4];      // by kind: CATLKP, PUBLKP, COVLKP, LOCLKP
    catalogue::LookupHandles by_code[4];      // the same on the index of LKP_CODE
    catalogue::CodeCounter counters[4];       // their SETUP counters
};
// Opens one of the catalogue's tables and each of its indexes as the
// programs do, which reads and checks their files, and verifies its rows:
// "" when they are sound, else what is wrong, naming the file
// ("DIR/BOOKHDR.DB: <engine text> (<detail>)").
std::string table_files_problem(const std::string& dir, const tables::catalogue_tables::TableDef& def);

// Opens them and reads the settings row; creates nothing. Reports on stderr
// and returns the engine's code on failure (ERR_FILE_NOT_FOUND for a table
// that is missing).
tables::ErrorCode open_catalogue(const std::string& dir, Catalogue* c);

}  // namespace tool
