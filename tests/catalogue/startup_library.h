// A data directory for end-to-end runs of TKR: the eight tables made by the
// installation steps in a fresh temporary directory, with a few rows and
// settings written straight through the engine, and TKR started on it in the
// pseudo-terminal past its About box.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/terminal.h"
#include "support/temp_dir.h"
#include "tables/installation.h"

namespace tk_test {

class Library {
public:
    Library();  // installed, with the built-in settings row
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& directory() const { return dir_.path(); }
    std::string path(const std::string& name) const { return dir_.file(name); }

    void change_settings(const std::function<void(tables::installation::Settings&)>& change);
    tables::installation::Settings settings();

    // Rows of the catalogue tables, written through the engine.
    void add_lookup(const char* table, const char* description, int32_t code);
    void add_book(int32_t code, const char* title, int32_t category, const char* isbn = "", const char* comment = "");
    void add_edition(int32_t book, int32_t edition, int32_t publisher, int32_t cover, int32_t location,
                     const char* price = "", int32_t copies = 1, const char* copyright = "");
    void add_author(int32_t book, const char* last, const char* first);
    // Books with the codes first .. first + count - 1, titled "BOOK <code>",
    // written as one group of changes.
    void add_books(int32_t first, int count, int32_t category);
    // Every row of the table's .DB file as pxlib reads it (fields as text).
    std::vector<std::vector<std::string>> rows(const char* table);
    // The table's rows as description and code, in description order.
    std::vector<std::pair<std::string, int32_t>> lookups(const char* table);

    // Deletes the table's files.
    void remove_table(const char* name);
    // Makes the table anew, empty and without keys, with these fields, as
    // other software may have made it.
    void replace_table(const char* name, const std::vector<const char*>& fields, const std::vector<const char*>& types);
    // What the reports printed so far to the file "printer".
    std::string printed() const;
    // The environment that sends the reports to that file in their raw form,
    // the writers' bytes exactly.
    std::vector<std::pair<std::string, std::string>> printer_environment() const;
    // Takes the table's primary key (and its indexes) away, as an interrupted
    // installation leaves it.
    void unkey(const char* name);

    // TKR on this directory; the printer's reports go to the file "printer",
    // raw, unless env points TOMEKEEPER_LPT1 elsewhere or asks for text.
    // Waits past the About box for the main menu unless told not to. A shell
    // prelude (say "ulimit -f 16;") runs TKR through /bin/sh after those
    // commands.
    std::unique_ptr<harness::Terminal> start(std::vector<std::pair<std::string, std::string>> env = {},
                                             bool to_main_menu = true, const std::string& shell_prelude = "");

private:
    // Runs the engine on the directory for one piece of work.
    void with_engine(const std::function<void()>& work);

    TempDir dir_;
};

// install on the directory: "1. Install Data Files", then "Exit to DOS" when
// it comes back to its menu. The exit code (1 when the installation
// stopped) and what it printed.
std::pair<int, std::string> run_installation(const std::string& directory);

// From the main menu: Esc, then "1. Exit to DOS"; expects exit code 0.
void exit_to_dos(harness::Terminal& t);

}  // namespace tk_test
