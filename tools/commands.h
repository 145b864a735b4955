// The commands of tkr-tool, each on the data directory `dir`; each returns
// the process's exit code (tool.h) and reports failures on standard error.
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
// table: a table of the directory dumped field by field; empty: the
// catalogue form (catalogue_form.h). output: a file, or "" for standard output.
int run_export(const std::string& dir, const std::string& table, const std::string& output);
int run_import(const std::string& dir, const std::string& file, bool dry_run);
int run_check(const std::string& dir);
// tar: write one archive `dest` instead of a directory of copies.
int run_backup(const std::string& dir, const std::string& dest, bool tar);
// name: a key of report_names(). The report exactly as TKR prints it to a
// file (line ends "\n\r", tabs, form feeds; UTF-8, or code page 437 when the
// printer's character set says so), with this moment's date and time.
int run_report(const std::string& dir, const std::string& name, const std::string& output);
// args: the words of the query and --csv, in any order. EXIT_OK when a book
// matched, EXIT_FAILED when none did (or on failure), EXIT_USAGE without a word.
int run_find(const std::string& dir, const std::vector<std::string>& args);
const std::map<std::string, const catalogue::ReportDefinition*>& report_names();

}  // namespace tool
