// The commands of tkr-tool, each on the data directory `dir`; each returns
// the process's exit code (tool.h) and reports failures on standard error.
#pragma once

#include <string>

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

}  // namespace tool
