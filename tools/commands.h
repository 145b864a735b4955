// The commands of tkr-tool, each on the data directory `dir`; each returns
// the process's exit code (diagnostics.h) and reports failures on standard error.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace catalogue {
struct ReportDefinition;
}

namespace tool {

int run_init(const std::string& dir);
int run_demo(const std::string& dir);
struct ExportOptions {
    // A table of the directory, field by field; empty: the catalogue form
    // (catalogue_form.h).
    std::string table;
    std::string output;        // a file, or "" or "-" for standard output
    bool bom = false;          // the UTF-8 byte order mark first, which spreadsheets take for UTF-8
    bool unprotected = false;  // cells as they are, none protected from spreadsheets' formulas
};
int run_export(const std::string& dir, const ExportOptions& options);
// file: a CSV file, or "-" for standard input.
int run_import(const std::string& dir, const std::string& file, bool dry_run);
int run_check(const std::string& dir);
// tar: write one archive `dest` (or "-": standard output) instead of a
// directory of copies.
int run_backup(const std::string& dir, const std::string& dest, bool tar);
// name: a key of report_names(). The report exactly as TKR prints it to a
// file on LPT1: (its text form, or its raw bytes when the printer's output is
// set to raw or the file is a device), with this moment's date and time; or,
// with print, to the printer TKR prints to, as one job.
int run_report(const std::string& dir, const std::string& name, const std::string& output, bool print);
// args: the words of the query and --csv, in any order. EXIT_OK when a book
// matched, EXIT_FAILED when none did (or on failure), EXIT_USAGE without a word.
int run_find(const std::string& dir, const std::vector<std::string>& args);
const std::map<std::string, const catalogue::ReportDefinition*>& report_names();

}  // namespace tool
