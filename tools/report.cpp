// report: a report of the Reports Menu, byte for byte as TKR prints it to a
// file, to a file or standard output, or to TKR's printer, without a screen.
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/reports/books_by_author.h"
#include "catalogue/reports/books_by_category.h"
#include "catalogue/reports/books_by_title.h"
#include "catalogue/reports/library_investment.h"
#include "catalogue/reports/printer.h"
#include "catalogue/reports/report.h"
#include "catalogue/reports/text_form.h"
#include "catalogue/rules/messages.h"
#include "commands.h"
#include "data_directory.h"
#include "diagnostics.h"
#include "open_catalogue.h"
#include "output.h"
#include "spool.h"
#include "text/cp437.h"

namespace tool {

namespace {

// The progress of the report on the progress line.
class LineProgress : public catalogue::ReportProgress {
public:
    void message(const char*) override {}
    void start(long rows) override {
        line_ = std::make_unique<Progress>("printing", rows);
        read_ = 0;
    }
    void step() override {
        if (line_) line_->step(++read_);
    }

private:
    std::unique_ptr<Progress> line_;
    long read_ = 0;
};

// The form in which TKR sends a report to a file on LPT1: the form asked
// for, else raw for a character device, text for standard output and any
// other file.
catalogue::PrintFormat form_for(std::optional<catalogue::PrintFormat> format, const std::string& output) {
    struct stat st {};
    const bool device = !output.empty() && ::stat(output.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    return format.value_or(device ? catalogue::PrintFormat::Raw : catalogue::PrintFormat::Text);
}

// The report in its form, made as the report is written and kept in a
// spool (a long report runs to tens of megabytes).
class FormSink : public catalogue::ReportSink {
public:
    explicit FormSink(catalogue::PrintFormat form) : text_(form == catalogue::PrintFormat::Text) {}
    void write(std::string_view bytes) override {
        if (!text_) return out_.append(bytes);
        form_.add(bytes, piece_);
        out_.append(piece_);
        piece_.clear();
    }
    // What was written, in its form.
    OutputSpool& finished() {
        if (text_) form_.finish(piece_);
        out_.append(piece_);
        piece_.clear();
        return out_;
    }

private:
    bool text_;
    catalogue::TextForm form_;
    std::string piece_;  // the text form of the last write
    OutputSpool out_;
};

// The report to the printer TKR prints to (the port of the settings row as
// the environment maps it), as one job; a failure in the destination's own
// words, with what usually mends it.
int print_to_printer(const catalogue::ReportDefinition& report, OutputSpool& bytes, int prnport) {
    catalogue::PrinterStream printer;
    const catalogue::PrinterChoice choice = catalogue::choose_printer(printer, prnport);
    if (choice.fell_back) warn(catalogue::INVALID_PRINT_PORT);
    if (!choice.format_problem.empty()) warn(choice.format_problem);
    if (!bytes.failure().empty()) return fail(bytes.failure());
    if (printer.begin_report(report.name) == 0) {
        const int kept = bytes.each_piece([&printer](const char* data, size_t n) {
            printer.write(std::string_view(data, n));
            return 0;
        });
        const int ended = printer.end_report();
        if (kept != 0) return fail(bytes.failure());
        if (ended == 0) return EXIT_OK;
    }
    std::string message = printer.error_message();
    for (std::size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at + 3))
        message.replace(at, 1, "\n  ");
    return fail(message);
}

}  // namespace

const std::map<std::string, const catalogue::ReportDefinition*>& report_names() {
    static const std::map<std::string, const catalogue::ReportDefinition*> names = {
        {"title", &catalogue::BOOKS_BY_TITLE},
        {"investment", &catalogue::LIBRARY_INVESTMENT},
        {"category", &catalogue::BOOKS_BY_CATEGORY},
        {"author", &catalogue::BOOKS_BY_AUTHOR},
    };
    return names;
}

int run_report(const std::string& dir, const std::string& name, const std::string& output, bool print) {
    const catalogue::ReportDefinition& report = *report_names().at(name);
    Engine engine(dir, Engine::Use::Read);
    if (engine.status() != tables::OK) return EXIT_FAILED;
    Catalogue c;
    if (open_catalogue(dir, &c) != tables::OK) return EXIT_FAILED;
    catalogue::ReportTables tables;
    std::string failed;
    if (const tables::ErrorCode e = catalogue::open_report_tables(&tables, &failed)) return table_error(dir, failed, e);
    // The printer takes the report's own bytes.
    const catalogue::FormatChoice choice = catalogue::chosen_format();
    FormSink sink(print ? catalogue::PrintFormat::Raw : form_for(choice.format, output));
    LineProgress progress;
    const catalogue::ReportContext context{tables, c.settings.licensee, sink, progress, catalogue::local_time_now};
    if (const catalogue::ReportStop stop = report.print(context))
        return fail(engine_error(in_directory(dir, stop.label), stop.code, stop.detail));
    if (print) return engine.finish(print_to_printer(report, sink.finished(), c.settings.prnport));
    if (!choice.problem.empty()) warn(choice.problem);
    return engine.finish(write_output(output, sink.finished(), permissions_of_catalogue(dir)));
}

}  // namespace tool
