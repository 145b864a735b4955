// What every report writer takes and gives back. A writer runs one report
// from its first line to its closing form feed without a screen: it writes
// code page 437 bytes to a sink, tells its progress to a callback and reads
// the date and time from the clock it is given, so that TKR's report window
// is one of its users and a command-line tool another, printing the same
// bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "catalogue/reports/progress.h"
#include "catalogue/reports/report_sink.h"
#include "catalogue/rules/book_writer.h"
#include "catalogue/rules/lookup_entry.h"
#include "tables/engine.h"

namespace catalogue {

using tables::FieldHandle;
using tables::RecordHandle;
using tables::TableHandle;

// The catalogue's tables as the reports read them, open for the whole run.
// Of the book tables, `bookhdr` is BOOKHDR in title order (the index of
// TITLE) and `bookhdr_by_code` in code order; rows are read by the book
// writer's get_book, get_edition and get_author. The lookup handles are open
// on the index of LKP_CODE (field 2), so that lookup_description finds a
// description by its code with a search rather than a scan of the table;
// their record buffers may be those of other handles of the same tables.
struct ReportTables {
    BookTables books;
    LookupHandles CATLKP, PUBLKP, COVLKP, LOCLKP;
};

// Opens the catalogue's tables by name as the reports read them, for a
// program that has not opened them otherwise (a command-line tool, the tests,
// the benchmark); the settings row is not needed. Returns 0, or the code of
// the first open that failed with the table's name in *failed; the tables
// opened until then stay open (exit_engine closes them).
tables::ErrorCode open_report_tables(ReportTables* tables, std::string* failed);

// The date and time a report prints in each of its page headers, taken once
// when it starts.
struct ReportTime {
    int month = 1, day = 1, year = 1970, hour = 0, minute = 0;
};
using ReportClock = std::function<ReportTime()>;
// The system's local date and time, the clock of the programs.
ReportTime local_time_now();

struct ReportContext {
    const ReportTables& tables;
    const char* licensee;  // printed centred in every page header
    ReportSink& sink;
    ReportProgress& progress;
    ReportClock clock;
};

// Why a report ended before its closing form feed: an engine error while it
// made or filled a temporary table. The program shows the message, when there
// is one, and then ends as its fatal errors do, with the label and the code.
// Nothing of the report has been written to the sink by then. The temporary
// table stays on disk (closed); the next report that makes it deletes it.
struct ReportStop {
    const char* message = nullptr;  // "Unable to save record, check database"
    std::string label;              // "TBLCRT1", "CATTEMP", "CATTEMP-1", ...
    tables::ErrorCode code = tables::OK;
    // What the engine said of the file behind the error when the report
    // stopped (error_detail); the calls that tidy up after a stop succeed and
    // take it from the engine.
    std::string detail;

    explicit operator bool() const { return code != tables::OK; }
};

// The stop for an error that an engine call has just returned.
ReportStop stop_for(const char* message, std::string label, tables::ErrorCode code);

// A report of the Reports Menu: the title of its window (a blank is added on
// each side), its name (the title of its printer job) and its writer.
struct ReportDefinition {
    const char* window_title;
    const char* name;
    ReportStop (*print)(const ReportContext& context);
};

// The book that `table` (a handle of BOOKHDR) stands on, read through
// bookhdr_record into *book and *code.
void read_book(const BookTables& books, TableHandle table, int32_t* code, BookHeader* book);

// The descriptions of lookup codes for one run of a report, each looked up
// once: a catalogue has few lookup entries and many rows that name them.
// describe() gives what lookup_description gives (LOOKUP_NOT_ON_FILE when
// there is no entry, or none that fits in text_size - 1).
class LookupMemo {
public:
    void describe(const LookupHandles& lookup, int32_t code, char* text, int text_size);

private:
    struct Found {
        bool ok = false;
        std::string text;
    };
    std::map<std::pair<TableHandle, int32_t>, Found> known_;
};

// Restarts the progress for a table about to be walked: its row count, as
// record_count gives it (0 when it gives none).
void start_progress(ReportProgress& progress, TableHandle table);

}  // namespace catalogue
