// The rows of the four reports from SQLite, for the report benchmark to
// set beside the engine's: the catalogue's tables copied into one SQLite
// database (with the same keys and indexes), and for each report the
// queries that give the rows it prints, in its order, written to a file a
// line a row. SQLite runs with a page cache that holds the whole database,
// as the engine's benchmark gives its exclusive modes.
#pragma once

#include <string>

namespace bench_lite {

// Copies the tables of the catalogue in `dir` (the engine started on it)
// into a new database at `path`. Exits the program on an error.
void copy_catalogue(const std::string& path);

class Reports {
public:
    explicit Reports(const std::string& path);
    ~Reports();
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;
    // Milliseconds to write the rows of the report with the given menu key
    // ("1" title, "2" investment, "3" category, "4" author) into `out`.
    double time(const std::string& key, const std::string& out);

private:
    struct Db;
    Db* db_;
};

}  // namespace bench_lite
