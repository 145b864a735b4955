#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tool {

namespace {

bool needs_quotes(const std::string& field) {
    if (field.empty()) return false;
    if (field.front() == ' ' || field.back() == ' ') return true;
    return field.find_first_of(",\"\r\n") != std::string::npos;
}

bool formula_start(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// Whether the cell, after its leading apostrophes, begins as a formula.
bool reads_as_formula(const std::string& cell) {
    const size_t first = cell.find_first_not_of('\'');
    return first != std::string::npos && formula_start(cell[first]);
}

constexpr size_t PIECE = 64 * 1024;
const char BOM[] = "\xEF\xBB\xBF";

}  // namespace

std::string csv_record(const CsvRecord& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        const std::string& f = fields[i];
        if (!needs_quotes(f)) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

std::string protected_cell(const std::string& cell) { return reads_as_formula(cell) ? "'" + cell : cell; }

std::string unprotected_cell(const std::string& cell) {
    return !cell.empty() && cell[0] == '\'' && reads_as_formula(cell) ? cell.substr(1) : cell;
}

std::string unprotected_cell(std::string&& cell) {
    if (!cell.empty() && cell[0] == '\'' && reads_as_formula(cell)) cell.erase(0, 1);
    return std::move(cell);
}

bool plain_number(const std::string& cell) {
    size_t i = 0;
    const size_t n = cell.size();
    if (i < n && (cell[i] == '-' || cell[i] == '+')) ++i;
    auto digits = [&] {
        const size_t from = i;
        while (i < n && cell[i] >= '0' && cell[i] <= '9') ++i;
        return i - from;
    };
    size_t mantissa = digits();
    if (i < n && cell[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (cell[i] == 'e' || cell[i] == 'E')) {
        ++i;
        if (i < n && (cell[i] == '-' || cell[i] == '+')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

CsvReader::CsvReader(Source source, size_t longest_record)
    : source_(std::move(source)), longest_(longest_record), buffer_(PIECE) {}

// More bytes into the buffer; false at the end or on a failure. The first
// reading takes at least what a byte order mark needs, and drops one.
bool CsvReader::fill() {
    pos_ = len_ = 0;
    while (!at_end_ && len_ < (started_reading_ ? 1 : sizeof BOM - 1)) {
        const long got = source_(buffer_.data() + len_, buffer_.size() - len_);
        if (got < 0) {
            read_error_ = errno ? errno : EIO;
            return false;
        }
        if (got == 0) at_end_ = true;
        len_ += static_cast<size_t>(got);
        bytes_read_ += static_cast<uint64_t>(got);
    }
    if (!started_reading_) {
        started_reading_ = true;
        if (len_ >= 3 && std::memcmp(buffer_.data(), BOM, 3) == 0) pos_ = 3;
    }
    return pos_ < len_;
}

void CsvReader::end_field() {
    record_.push_back(std::move(field_));
    lines_of_fields_.push_back(field_line_);
    field_.clear();
}

CsvReader::Step CsvReader::failed(const std::string& why, int line) {
    error_ = "line " + std::to_string(line) + ": " + why;
    return BAD;
}

CsvReader::Step CsvReader::take(char c) {
    if (state_ == AFTER_CR) {
        state_ = FIELD_START;
        if (c == '\n') {
            ++line_;
            return GO_ON;
        }
    }
    if (longest_ && ++record_bytes_ > longest_)
        return failed("a record longer than " + std::to_string(longest_) + " bytes", record_line_);
    auto end_record = [&](State next) {
        end_field();
        state_ = next;
        if (next == FIELD_START) ++line_;
        return ENDED;
    };
    switch (state_) {
        case FIELD_START:
            if (!in_record_) {
                in_record_ = true;
                record_line_ = line_;
            }
            field_line_ = line_;
            if (c == '"') state_ = QUOTED;
            else if (c == ',') end_field();
            else if (c == '\r') return end_record(AFTER_CR);
            else if (c == '\n') return end_record(FIELD_START);
            else field_ += c, state_ = UNQUOTED;
            return GO_ON;
        case UNQUOTED:
            if (c == ',') end_field(), state_ = FIELD_START;
            else if (c == '\r') return end_record(AFTER_CR);
            else if (c == '\n') return end_record(FIELD_START);
            else if (c == '"') return failed("a quote inside an unquoted field", line_);
            else field_ += c;
            return GO_ON;
        case QUOTED:
            if (c == '"') state_ = QUOTE_IN_QUOTED;
            else field_ += c;
            if (c == '\n') ++line_;
            return GO_ON;
        case QUOTE_IN_QUOTED:
            if (c == '"') field_ += c, state_ = QUOTED;
            else if (c == ',') end_field(), state_ = FIELD_START;
            else if (c == '\r') return end_record(AFTER_CR);
            else if (c == '\n') return end_record(FIELD_START);
            else return failed("text after a closing quote", line_);
            return GO_ON;
        case AFTER_CR: break;
    }
    return GO_ON;
}

namespace {

// The bytes that end a run of a field's bytes: in an unquoted field, and in
// a quoted one.
struct RunEnds {
    bool unquoted[256] = {}, quoted[256] = {};
    RunEnds() {
        for (unsigned char c : {',', '\r', '\n', '"'}) unquoted[c] = true;
        for (unsigned char c : {'\n', '"'}) quoted[c] = true;
    }
};
const RunEnds RUN_ENDS;

}  // namespace

// How many bytes from pos_ take() would add to the field one by one as
// they are, within the record's limit: a run of them is taken at once.
size_t CsvReader::plain_run() const {
    if (state_ != UNQUOTED && state_ != QUOTED) return 0;
    const bool* ends = state_ == QUOTED ? RUN_ENDS.quoted : RUN_ENDS.unquoted;
    size_t end = pos_;
    while (end < len_ && !ends[static_cast<unsigned char>(buffer_[end])]) ++end;
    size_t run = end - pos_;
    if (longest_) run = std::min(run, longest_ > record_bytes_ ? longest_ - record_bytes_ : 0);
    return run;
}

CsvReader::Result CsvReader::next(CsvRecord* record, int* line) {
    for (;;) {
        if (const size_t run = pos_ < len_ ? plain_run() : 0) {
            field_.append(buffer_.data() + pos_, run);
            pos_ += run;
            record_bytes_ += run;
            continue;
        }
        if (pos_ == len_ && !fill()) {
            if (read_error_) return FAILED;
            if (state_ == QUOTED) {
                failed("a quoted field is not closed", record_line_);
                return FAILED;
            }
            if (!in_record_ || state_ == AFTER_CR) return END;
            end_field();
            state_ = AFTER_CR;
        } else {
            const Step step = take(buffer_[pos_++]);
            if (step == BAD) return FAILED;
            if (step == GO_ON) continue;
        }
        // Swapped, not moved: the vectors keep their room for the next record.
        record->swap(record_);
        *line = record_line_;
        field_lines_.swap(lines_of_fields_);
        record_.clear();
        lines_of_fields_.clear();
        in_record_ = false;
        record_bytes_ = 0;
        return RECORD;
    }
}

bool parse_csv(const std::string& text, std::vector<CsvRecord>* records, std::vector<int>* lines, std::string* error) {
    records->clear();
    lines->clear();
    size_t at = 0;
    CsvReader reader([&](char* buffer, size_t size) {
        const size_t n = std::min(size, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
    });
    CsvRecord record;
    int line = 0;
    for (;;) {
        switch (reader.next(&record, &line)) {
            case CsvReader::RECORD:
                records->push_back(std::move(record));
                lines->push_back(line);
                break;
            case CsvReader::END: return true;
            case CsvReader::FAILED: *error = reader.error(); return false;
        }
    }
}

}  // namespace tool
