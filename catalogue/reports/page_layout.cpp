#include "catalogue/reports/page_layout.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace catalogue {

namespace {

constexpr int PAGE_CENTRE = 40;

// Formatted once into a buffer of a few lines; a longer line a second time.
std::string format_line(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char buffer[512];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string line;
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        line.assign(buffer, static_cast<std::size_t>(length));
    } else if (length > 0) {
        line.assign(static_cast<std::size_t>(length), '\0');
        std::vsnprintf(line.data(), line.size() + 1, format, again);
    }
    va_end(again);
    return line;
}

}  // namespace

PageLayout::PageLayout(ReportSink& sink, const char* licensee, ReportTime time)
    : sink_(sink), licensee_(licensee), time_(time) {}

void PageLayout::add_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    block_.push_back(format_line(format, args));
    va_end(args);
}

void PageLayout::write_lines(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) sink_.write(block_[i]);
}

void PageLayout::flush_block() {
    write_lines(0, block_.size());
    block_.clear();
}

void PageLayout::print_block(const PageStart& start) {
    const std::size_t lines = block_.size();
    if (page_lines_ + lines > PAGE_BODY_LINES && !fresh_page_) start_page(start);
    std::size_t next = 0;
    // Only a block longer than a page comes here: it fills each page.
    while (lines - next > static_cast<std::size_t>(PAGE_BODY_LINES - page_lines_) && page_lines_ < PAGE_BODY_LINES) {
        const std::size_t room = static_cast<std::size_t>(PAGE_BODY_LINES - page_lines_);
        write_lines(next, next + room);
        next += room;
        start_page(start);
    }
    write_lines(next, lines);
    page_lines_ += static_cast<int>(lines - next);
    fresh_page_ = false;
    block_.clear();
}

void PageLayout::start_page(const PageStart& start) {
    print_page_header(start.heading);
    for (const char* line : start.column_headings) sink_.write(line);
    page_lines_ = static_cast<int>(start.column_headings.size());
    fresh_page_ = true;
}

void PageLayout::restart_pages() {
    page_number_ = 0;
    page_lines_ = 0;
    fresh_page_ = false;
    block_.clear();
}

void PageLayout::end_report() { sink_.write("\f \n\r"); }

void PageLayout::write_centred(const char* text) {
    const int blanks = PAGE_CENTRE - static_cast<int>(std::strlen(text)) / 2;
    if (blanks > 0) sink_.write(std::string(static_cast<std::size_t>(blanks), ' '));
    sink_.write(text);
    sink_.write("\n\r");
}

void PageLayout::print_page_header(const char* heading) {
    ++page_number_;
    sink_.write("\f\n\r");
    char date_line[96];
    std::snprintf(date_line, sizeof date_line, " %02d/%02d/%04d %02d:%02d \t\t\t\t\t\t    PAGE: %4i\n\r\n", time_.month,
                  time_.day, time_.year, time_.hour, time_.minute, page_number_);
    sink_.write(date_line);
    write_centred(licensee_);
    write_centred(heading);
    sink_.write(std::string(80, '-') + "\n\r");
}

}  // namespace catalogue
