// report: a report of the Reports Menu, byte for byte as TKR prints it to a
// file, to a file or standard output, without a screen.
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

int run_report(const std::string& dir, const std::string& name, const std::string& output) {
    const catalogue::ReportDefinition& report = *report_names().at(name);
    Engine engine(dir);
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
    // As TKR sends a report to a file: UTF-8, unless the printer's character
    // set is set to code page 437.
    const std::optional<catalogue::Charset> charset = catalogue::destination_for_port(1).charset;
    const bool cp437 = charset && *charset == catalogue::Charset::CP437;
    return write_output(output, cp437 ? sink.text : text::text_to_utf8(sink.text), permissions_of_catalogue(dir));
}

}  // namespace tool
