// CSV as RFC 4180 has it: fields separated by commas, records by CRLF, a
// field quoted when it holds a comma, a quote, a line end or leading or
// trailing blanks, quotes inside doubled. Text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool {

using CsvRecord = std::vector<std::string>;

// One record, ended by CRLF.
std::string csv_record(const CsvRecord& fields);

// Spreadsheets run a cell that begins with '=', '+', '-', '@', a tab or a
// carriage return as a formula. protected_cell puts an apostrophe before
// such a cell, and before a cell whose leading apostrophes stand before one
// of them (which spreadsheets read as "text follows" and do not show);
// unprotected_cell takes exactly that apostrophe away again, so that every
// cell reads back as it was written.
std::string protected_cell(const std::string& cell);
std::string unprotected_cell(const std::string& cell);
std::string unprotected_cell(std::string&& cell);  // the same, taken in place
// Whether the cell is a number as spreadsheets read one ("-5", "12.50",
// "1e+20"): a sign, digits with at most one point, an exponent. A number
// field's value is written as it is, so that it stays a number there.
bool plain_number(const std::string& cell);

// Reads records one at a time, in pieces from a source, holding no more than
// the record it reads. A record ends at CRLF, LF or a lone CR outside
// quotes; a line end inside quotes belongs to the field. A byte order mark
// before the first record is no part of it; a last empty line is no record.
class CsvReader {
public:
    // Reads up to `size` bytes into `buffer`: the count, 0 at the end, or
    // -1 with errno set.
    using Source = std::function<long(char* buffer, size_t size)>;
    // longest_record: a record of more bytes fails (0: no limit).
    explicit CsvReader(Source source, size_t longest_record = 0);

    enum Result { RECORD, END, FAILED };
    // The next record, and the line it starts on (1-based). FAILED on a
    // malformed record (a quote inside an unquoted field, text after a
    // closing quote, an unterminated quote, a record too long: error() names
    // the line) or when the source fails (read_error()).
    Result next(CsvRecord* record, int* line);
    // The line each field of the last record starts on.
    const std::vector<int>& field_lines() const { return field_lines_; }
    const std::string& error() const { return error_; }
    int read_error() const { return read_error_; }
    uint64_t bytes_read() const { return bytes_read_; }

private:
    enum State { FIELD_START, UNQUOTED, QUOTED, QUOTE_IN_QUOTED, AFTER_CR };
    bool fill();
    enum Step { GO_ON, ENDED, BAD };
    Step take(char c);
    size_t plain_run() const;
    void end_field();
    Step failed(const std::string& why, int line);

    Source source_;
    size_t longest_;
    std::vector<char> buffer_;
    size_t pos_ = 0, len_ = 0;
    bool started_reading_ = false, at_end_ = false;
    uint64_t bytes_read_ = 0;
    int read_error_ = 0;
    std::string error_;

    State state_ = FIELD_START;
    bool in_record_ = false;
    int line_ = 1, record_line_ = 1, field_line_ = 1;
    size_t record_bytes_ = 0;
    std::string field_;
    CsvRecord record_;
    std::vector<int> lines_of_fields_, field_lines_;
};

// Reads the records of a whole text as CsvReader does. On a malformed
// record false, with *error naming the line. lines[i] is the line the i-th
// record starts on.
bool parse_csv(const std::string& text, std::vector<CsvRecord>* records, std::vector<int>* lines, std::string* error);

}  // namespace tool
