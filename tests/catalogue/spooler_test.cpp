// The reports on a real print spooler: the system's cupsd, started by the
// test on a private configuration with a PDF queue as the default printer,
// reached through the default LPT1: path (TOMEKEEPER_LPT1 unset). Each
// report is one job with the report's title, printed by the spooler's text
// filter on as many sheets as the report has pages, each sheet beginning
// with its page header and showing its page whole. A machine where the
// spooler cannot start fails these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "private_spooler.h"
#include "report_capture.h"
#include "startup_library.h"
#include "text/cp437.h"

namespace {

using spooler_test::PrivateSpooler;
using tk_test::Library;
using namespace report_capture;

using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr const char* QUEUE = "keep";
// The job options TKR passes to lp, as README gives them for piping the
// tool's output to lp.
constexpr const char* TEXT_OPTIONS =
    "-o cpi=12 -o lpi=7 -o page-left=54 -o page-right=36 -o page-top=36 -o page-bottom=36";

// Enough books for pages of every report: accented titles, names and lookup
// entries (code page 437: 0x82 e acute, 0x89 e diaeresis, 0x8A e grave).
void printing_catalogue(Library& lib) {
    lib.add_lookup("CATLKP", "Fantasy", 1);
    lib.add_lookup("CATLKP", "Po\x82sie", 2);
    lib.add_lookup("PUBLKP", "Gollancz", 1);
    lib.add_lookup("COVLKP", "Hardback", 1);
    lib.add_lookup("LOCLKP", "Study", 1);
    lib.add_lookup("LOCLKP", "Biblioth\x8Aque", 2);
    for (int code = 1; code <= 40; ++code) {
        const std::string title = "CAF\x82 SOCIETY " + std::to_string(code);
        lib.add_book(code, title.c_str(), 1 + code % 2, std::to_string(code).c_str());
        lib.add_author(code, code % 2 ? "Bront\x89" : "Pratchett", code % 2 ? "Zo\x89" : "Terry");
        if (code % 3 == 0) lib.add_author(code, "Gaiman", "Neil");
        lib.add_edition(code, 1, 1, 1, 1 + code % 2, "12.50", 1 + code % 3);
    }
}

struct Report {
    const char* key;                    // in the Reports Menu
    const char* tool;                   // for tkr-tool report
    const char* title;                  // of its job
    std::vector<std::string> accented;  // names it prints
};
const Report REPORTS[] = {
    {"1", "title", "Tomekeeper - Books by Title", {"CAF\u00E9 SOCIETY 1", "Zo\u00EB Bront\u00EB"}},
    {"2", "investment", "Tomekeeper - Library Investment", {"Po\u00E9sie", "Biblioth\u00E8que"}},
    {"3", "category", "Tomekeeper - Books by Category", {"Po\u00E9sie", "CAF\u00E9 SOCIETY 2"}},
    {"4", "author", "Tomekeeper - Books by Author", {"Bront\u00EB, Zo\u00EB"}},
};

// A line as the checks compare it: the date and time as one word (the job
// and the report to compare with are made a minute apart at most), the
// characters the PDF's text loses as blanks, runs of blanks and tabs as one,
// no blank at either end.
std::string normalized(std::string line) {
    static const std::regex date("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}");
    line = std::regex_replace(line, date, "DATE");
    std::string out;
    for (char c : line) {
        if (std::string("&'()*=\t\r").find(c) != std::string::npos) c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A page's lines that hold text, normalized.
std::vector<std::string> lines_of(const std::string& page) {
    std::vector<std::string> lines;
    std::stringstream split(page);
    for (std::string line; std::getline(split, line);)
        if (std::string n = normalized(line); !n.empty()) lines.push_back(n);
    return lines;
}

// The pages of a report in its writers' bytes, as UTF-8 text: from each
// form feed line to the next, the last to the closing one.
std::vector<std::string> report_pages(const std::string& raw) {
    std::vector<std::size_t> starts;
    for (std::size_t at = raw.find("\f\n\r"); at != std::string::npos; at = raw.find("\f\n\r", at + 1))
        starts.push_back(at);
    const std::size_t end = raw.rfind("\f \n\r");
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t to = i + 1 < starts.size() ? starts[i + 1] : end;
        pages.push_back(text::text_to_utf8(raw.substr(starts[i] + 3, to - starts[i] - 3)));
    }
    return pages;
}

// Shell commands that set the environment for all that follows.
std::string exported(const Environment& env) {
    std::string commands = "unset TOMEKEEPER_LPT1 TOMEKEEPER_PRINTER_OUTPUT; ";
    for (const auto& [name, value] : env) commands += "export " + name + "='" + value + "'; ";
    return commands;
}

// The report as its writer makes it, through the tool, raw.
std::string raw_report(const Library& lib, const char* name) {
    return spooler_test::shell("TOMEKEEPER_PRINTER_OUTPUT=raw " TK_BIN "/tkr-tool -C " + lib.directory() + " report " +
                               name + " 2>/dev/null")
        .second;
}

// The job is the report: its title, a sheet of the paper's size for each
// page, each sheet showing its page whole from the page header on, the
// accented names intact.
void expect_job_is_report(const PrivateSpooler::Job& job, const Report& report, const std::string& raw,
                          const std::string& paper) {
    SCOPED_TRACE(report.title);
    EXPECT_EQ(job.title, report.title);
    EXPECT_EQ(spooler_test::pdf_page_size(job.pdf), paper);
    const std::vector<std::string> expected = report_pages(raw);
    const std::vector<std::string> sheets = spooler_test::pdf_pages(job.pdf);
    ASSERT_GT(expected.size(), 1u);
    ASSERT_EQ(sheets.size(), expected.size());
    std::string all;
    for (std::size_t page = 0; page < sheets.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const std::vector<std::string> shown = lines_of(sheets[page]);
        const std::vector<std::string> wanted = lines_of(expected[page]);
        ASSERT_GE(shown.size(), 4u) << sheets[page];
        EXPECT_TRUE(std::regex_match(shown[0], std::regex("DATE PAGE: [0-9]+"))) << shown[0];
        EXPECT_EQ(shown[1], "Unregistered Collector");
        EXPECT_EQ(shown[3], std::string(80, '-'));
        EXPECT_EQ(shown, wanted) << sheets[page];
        all += sheets[page];
    }
    for (const std::string& name : report.accented) EXPECT_NE(all.find(name), std::string::npos) << name;
}

class Spooler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(spooler.started());
        ASSERT_TRUE(spooler.add_pdf_queue(QUEUE, "A4"));
        ASSERT_TRUE(spooler.run(std::string("lpadmin -d ") + QUEUE));
        printing_catalogue(lib);
    }

    // TKR on the default LPT1: path, its lp reaching this spooler alone.
    Environment environment() const {
        Environment env = spooler.environment();
        env.push_back({"TOMEKEEPER_LPT1", ""});
        env.push_back({"TOMEKEEPER_PRINTER_OUTPUT", ""});
        return env;
    }
    std::string in_environment(const std::string& command) const { return exported(spooler.environment()) + command; }

    PrivateSpooler spooler;
    Library lib;
};

TEST_F(Spooler, EachReportOfTheMenuIsOneTitledJobOfAsManySheetsAsPages) {
    std::vector<std::string> raw;  // made first: the tool is refused while TKR runs
    for (const Report& r : REPORTS) raw.push_back(raw_report(lib, r.tool));
    // Some page is full, its 55 body lines under the header's 6: a sheet of
    // no more than 61 lines would then come out blank after it.
    bool full = false;
    for (const std::string& report : raw)
        for (const std::string& page : report_pages(report))
            full = full || std::count(page.begin(), page.end(), '\n') == 60;
    EXPECT_TRUE(full);
    auto t = lib.start(environment());
    open_reports_menu(*t);
    std::size_t printed = 0;
    for (std::size_t i = 0; i < std::size(REPORTS); ++i) {
        t->type(REPORTS[i].key);
        const auto jobs = spooler.jobs(++printed);
        ASSERT_EQ(jobs.size(), printed) << REPORTS[i].title;
        ASSERT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", MESSAGE_ROW_0));
        expect_job_is_report(jobs.back(), REPORTS[i], raw[i], "595 x 842");
    }
    // The same report on Letter.
    ASSERT_TRUE(spooler.run(std::string("lpadmin -p ") + QUEUE + " -o PageSize=Letter"));
    t->type(REPORTS[0].key);
    const auto jobs = spooler.jobs(++printed);
    ASSERT_EQ(jobs.size(), printed);
    ASSERT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", MESSAGE_ROW_0));
    expect_job_is_report(jobs.back(), REPORTS[0], raw[0], "612 x 792");
    leave(*t);
}

// tkr-tool's reports piped to lp with the options README gives, and sent by
// the tool itself to the default printer, print the same sheets.
TEST_F(Spooler, TheToolsReportsPrintTheSameSheets) {
    const std::string report = TK_BIN "/tkr-tool -C " + lib.directory() + " report ";
    std::size_t printed = 0;
    for (const Report& r : REPORTS) {
        const auto piped =
            spooler_test::shell(in_environment(report + r.tool + " | lp -s -t '" + r.title + "' " + TEXT_OPTIONS));
        ASSERT_EQ(piped.first, 0) << piped.second;
        const auto jobs = spooler.jobs(++printed);
        ASSERT_EQ(jobs.size(), printed);
        expect_job_is_report(jobs.back(), r, raw_report(lib, r.tool), "595 x 842");
    }
    const Report& category = REPORTS[2];
    const auto sent = spooler_test::shell(in_environment(report + category.tool + " --print"));
    ASSERT_EQ(sent.first, 0) << sent.second;
    const auto jobs = spooler.jobs(++printed);
    ASSERT_EQ(jobs.size(), printed);
    expect_job_is_report(jobs.back(), category, raw_report(lib, category.tool), "595 x 842");
}

// A job the spooler refuses is told in the spooler's own words, the line lp
// writes when run by hand the same way, in TKR's message box and by the
// tool: without a default printer, with the spooler stopped, and for a
// command of the user's that fails.
TEST(SpoolerFailure, AFailedJobIsToldInTheSpoolersOwnWords) {
    struct Case {
        const char* name;
        bool default_printer;
        bool stopped;
        std::string lpt1;  // "": the default path, lp
        const char* hint;  // a part of the remedy shown ("": none looked for)
    } cases[] = {
        {"no default printer", false, false, "", "lpadmin -d NAME"},
        {"spooler stopped", true, true, "", "start the spooler"},
        {"failing command", true, false, "|lp -s -d no_such_queue", "lpstat -p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateSpooler spooler;
        ASSERT_TRUE(spooler.started());
        ASSERT_TRUE(spooler.add_pdf_queue(QUEUE, "A4"));
        if (c.default_printer) {
            ASSERT_TRUE(spooler.run(std::string("lpadmin -d ") + QUEUE));
        }
        if (c.stopped) spooler.stop();
        Environment env = spooler.environment();
        const std::string prefix = exported(env);
        const std::string command = c.lpt1.empty() ? "lp -s" : c.lpt1.substr(1);
        const auto by_hand = spooler_test::shell(prefix + "echo x | " + command);
        ASSERT_NE(by_hand.first, 0);
        const std::string words = by_hand.second.substr(0, by_hand.second.find('\n'));
        ASSERT_EQ(words.rfind("lp: ", 0), 0u) << words;

        Library lib;
        small_catalogue(lib);
        env.push_back({"TOMEKEEPER_LPT1", c.lpt1});
        env.push_back({"TOMEKEEPER_PRINTER_OUTPUT", ""});
        auto t = lib.start(env);
        open_reports_menu(*t);
        t->type("1");
        ASSERT_TRUE(t->wait_for("LPT1: " + words));
        EXPECT_TRUE(t->contains(c.hint)) << t->screen_text();
        t->type(" ");
        ASSERT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", MESSAGE_ROW_0));
        leave(*t);

        const auto tool = spooler_test::shell(prefix + "TOMEKEEPER_LPT1='" + c.lpt1 + "' " TK_BIN "/tkr-tool -C " +
                                              lib.directory() + " report title --print");
        EXPECT_EQ(tool.first, 1);
        EXPECT_NE(tool.second.find("tkr-tool: LPT1: " + words), std::string::npos) << tool.second;
        EXPECT_NE(tool.second.find(c.hint), std::string::npos) << tool.second;
    }
}

}  // namespace
