// report: a report of the Reports Menu, byte for byte as TKR prints it to a
// file, to a file or standard output, or to TKR's printer, without a screen.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <map>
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

// The report as TKR sends it to a file on LPT1: (the form asked for, else
// raw for a character device, text for standard output and any other file).
std::string in_form(const std::string& report, std::optional<catalogue::PrintFormat> format,
                    const std::string& output) {
    struct stat st {};
    const bool device = !output.empty() && ::stat(output.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    const catalogue::PrintFormat form =
        format.value_or(device ? catalogue::PrintFormat::Raw : catalogue::PrintFormat::Text);
    return form == catalogue::PrintFormat::Raw ? report : catalogue::text_form(report);
}

// The report to the printer TKR prints to (the port of the settings row as
// the environment maps it), as one job; a failure in the destination's own
// words, with what usually mends it.
int print_to_printer(const catalogue::ReportDefinition& report, const std::string& bytes, int prnport) {
    catalogue::PrinterStream printer;
    const catalogue::PrinterChoice choice = catalogue::choose_printer(printer, prnport);
    if (choice.fell_back) warn(catalogue::INVALID_PRINT_PORT);
    if (!choice.format_problem.empty()) warn(choice.format_problem);
    if (printer.begin_report(report.name) == 0) {
        printer.write(bytes);
        if (printer.end_report() == 0) return EXIT_OK;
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
    if (const tables::ErrorCode e = catalogue::open_report_tables(&tables, &failed))
        return table_error(dir, failed, e);
    catalogue::StringSink sink;
    LineProgress progress;
    const catalogue::ReportContext context{tables, c.settings.licensee, sink, progress, catalogue::local_time_now};
    if (const catalogue::ReportStop stop = report.print(context))
        return fail(engine_error(in_directory(dir, stop.label), stop.code, stop.detail));
    if (print) return engine.finish(print_to_printer(report, sink.text, c.settings.prnport));
    const catalogue::FormatChoice choice = catalogue::chosen_format();
    if (!choice.problem.empty()) warn(choice.problem);
    return engine.finish(
        write_output(output, in_form(sink.text, choice.format, output), permissions_of_catalogue(dir)));
}

}  // namespace tool
