// The data directory a command works on: its engine, held for the command's
// life under the directory's lock, its files named as they are on disk,
// engine errors about them, and the permissions of its tables.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tables/engine.h"

namespace tool {

// The data directory's path for a file in it.
std::string in_directory(const std::string& dir, const std::string& file);

// The engine started on the data directory for the life of the object,
// refused while TKR, install or another tkr-tool works there. How the
// command uses the directory:
//   Make:   it makes the catalogue (init, demo): started with the lock.
//   Change: it changes or copies a catalogue (import, backup): the same, but
//           only where a catalogue is (its SETUP table, in any case); else
//           refused as a missing table is, and nothing is made there, not
//           even the lock file.
//   Read:   it only reads (check, export, report, find): started to look
//           (init_engine_to_read), which makes nothing and reads a log that
//           a crash left without applying it.
class Engine {
public:
    enum class Use { Make, Change, Read };
    Engine(const std::string& dir, Use use);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // 0 when started; else the engine's code, already reported on stderr.
    tables::ErrorCode status() const { return status_; }
    // Started to read: what the log a crash left holds ("" for none).
    const std::string& log() const { return log_; }
    // Shuts the engine down as the command's last step and gives the
    // command's exit code: `exit_code` when the shutdown succeeds, else
    // EXIT_FAILED with the failure reported ("DIR: <engine text>
    // (<detail>)"). An engine not shut down so is shut down when the object
    // goes, for a command that has failed already; a failure is reported
    // the same way.
    int finish(int exit_code);

private:
    tables::ErrorCode status_;
    bool started_ = false;
    std::string dir_;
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
// text>", its file named as on disk), with `detail` after it as
// engine_error puts it, and what mends it; returns EXIT_FAILED.
int table_error(const std::string& dir, const std::string& table, tables::ErrorCode code, const std::string& detail);
// The same with the file the engine names for the last call's error, if any.
int table_error(const std::string& dir, const std::string& table, tables::ErrorCode code);

// The permissions a file made from these tables may have: the read and
// write bits that each of their .DB files has (0666 when none is found), so
// that what the tool writes is never more readable than what it read.
mode_t permissions_of_tables(const std::string& dir, const std::vector<std::string>& tables);
// The same of the catalogue's eight tables.
mode_t permissions_of_catalogue(const std::string& dir);

}  // namespace tool
