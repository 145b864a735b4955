// The printed page of the reports: the page header, the block of lines that
// belong to one record, and the rule that keeps a block on one page.
//
// Every line ends in "\n\r". A page holds at most 55 body lines below its
// header; the header's own lines do not count, the column headings of a page
// start do. A block goes whole onto the current page when it fits, else onto
// a fresh page after a new page header. A block longer than a page starts on
// a fresh page and goes on, after a new page header each time, on as many
// pages as it needs: no page holds more than 55 body lines, no line is lost.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/reports/report.h"
#include "catalogue/reports/report_sink.h"

namespace catalogue {

inline constexpr int PAGE_BODY_LINES = 55;

// What starts a page: the header with this heading, then the column headings
// (each a whole line with its line end), counted as body lines of the page.
struct PageStart {
    const char* heading;
    std::span<const char* const> column_headings = {};
};

class PageLayout {
public:
    // Page number, page line count and block start at 0.
    PageLayout(ReportSink& sink, const char* licensee, ReportTime time);

    // Formats one line (printf conversions, its own "\n\r" included) into the
    // pending block.
    void add_line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the pending block as it is, with no page check and without
    // counting it on the page; the block is empty afterwards.
    void flush_block();
    // Places the pending block on the page (the rule above), writes it and
    // counts it; the block is empty afterwards.
    void print_block(const PageStart& start);
    // The next page: its header, then its column headings, which become the
    // page's first body lines.
    void start_page(const PageStart& start);
    // A new set of pages numbered from 1 (a report's second section).
    void restart_pages();
    // The closing form feed line every report ends with.
    void end_report();

    int page_number() const { return page_number_; }
    int page_lines() const { return page_lines_; }

private:
    void print_page_header(const char* heading);
    void write_centred(const char* text);
    void write_lines(std::size_t from, std::size_t to);

    ReportSink& sink_;
    const char* licensee_;
    ReportTime time_;
    int page_number_ = 0;
    int page_lines_ = 0;
    bool fresh_page_ = false;  // started, and no block on it yet
    std::vector<std::string> block_;
};

}  // namespace catalogue
