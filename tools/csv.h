// CSV as RFC 4180 has it: fields separated by commas, records by CRLF, a
// field quoted when it holds a comma, a quote, a line end or leading or
// trailing blanks, quotes inside doubled. Text is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tool {

using CsvRecord = std::vector<std::string>;

// One record, ended by CRLF.
std::string csv_record(const CsvRecord& fields);

// Reads the records of a whole file. A record ends at CRLF or LF outside
// quotes; a line end inside quotes belongs to the field. On a malformed
// record (a quote inside an unquoted field, text after a closing quote, an
// unterminated quote) false, with *error naming the line. lines[i] is the
// line the i-th record starts on (1-based). A last empty line is no record.
bool parse_csv(const std::string& text, std::vector<CsvRecord>* records, std::vector<int>* lines,
               std::string* error);

}  // namespace tool
