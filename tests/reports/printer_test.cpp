#include "catalogue/reports/printer.h"
#include "support/process_state.h"
#include "support/temp_dir.h"
#include "text/cp437.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using catalogue::DestinationKind;
using catalogue::PrinterStream;
using catalogue::PrintFormat;

// A report of one page as the writers format it: the form feed line, a
// header line, a body line with code page 437 characters (a box line, e
// acute, a shade), the closing form feed line.
const std::string ONE_PAGE = "\f\n\rPAGE:    1\n\r\n\xB3\x82\xB0x\n\r\f \n\r";
// Its text form, and its raw bytes on a text port.
const std::string ONE_PAGE_TEXT = "\nPAGE:    1\n\n\u2502\u00E9\u2591x\n";
const std::string ONE_PAGE_CRLF = "\f\r\n\rPAGE:    1\r\n\r\r\n\xB3\x82\xB0x\r\n\r\f \r\n\r";

std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int port = 1; port <= 5; ++port) unsetenv(("TOMEKEEPER_LPT" + std::to_string(port)).c_str());
        unsetenv("TOMEKEEPER_PRINTER_OUTPUT");
        unsetenv("TOMEKEEPER_PRINTER_CHARSET");
        path_ = getenv("PATH") ? getenv("PATH") : "";
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        unsetenv("TOMEKEEPER_PRINTER_OUTPUT");
        unsetenv("TOMEKEEPER_PRINTER_CHARSET");
    }
    std::string path(const char* name) const { return dir.file(name); }
    static void point(int port, const std::string& value) {
        setenv(("TOMEKEEPER_LPT" + std::to_string(port)).c_str(), value.c_str(), 1);
    }
    static int report(PrinterStream& stream, const std::string& text, const std::string& name = "Books by Title") {
        stream.begin_report(name);
        stream.write(text);
        return stream.end_report();
    }
    // A command called lp found first on PATH: it keeps its arguments, its
    // standard input and the job title it was given, then runs `then`.
    void fake_spooler(const std::string& then) {
        const std::string lp = path("lp");
        std::ofstream(lp) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << path("lp.args") << "\ncat > " << path("lp.job")
                          << "\n"
                          << then << "\n";
        fs::permissions(lp, fs::perms::owner_all);
        setenv("PATH", (dir.path() + ":" + path_).c_str(), 1);
    }

    tk_test::TempDir dir;
    std::string path_;
};

TEST_F(PrinterTest, DefaultDestinationsAreTheSpoolerAndTheParallelDevices) {
    auto standard = catalogue::destination_for_port(1);
    EXPECT_EQ(standard.kind, DestinationKind::Spooler);
    EXPECT_EQ(standard.target, "lp");
    EXPECT_FALSE(standard.crlf);
    auto lpt3 = catalogue::destination_for_port(3);
    EXPECT_EQ(lpt3.kind, DestinationKind::Device);
    EXPECT_EQ(lpt3.target, "/dev/lp2");
    EXPECT_TRUE(lpt3.crlf);
    EXPECT_FALSE(standard.format || lpt3.format);
}

// A printer of its own (a device) gets the raw bytes; the spooler, commands
// and regular files the text form; the variable (or its earlier name) sets
// either for every destination.
TEST_F(PrinterTest, EachKindOfDestinationGetsItsForm) {
    struct Case {
        const char* name;
        std::string lpt4;
        const char* variable;
        const char* value;
        PrintFormat expected;
        std::string bytes;  // what the file gets ("": not looked at)
    } cases[] = {
        {"regular file", path("out"), nullptr, nullptr, PrintFormat::Text, ONE_PAGE_TEXT},
        {"character device", "/dev/null", nullptr, nullptr, PrintFormat::Raw, ""},
        {"command", "|cat >> " + path("piped"), nullptr, nullptr, PrintFormat::Text, ONE_PAGE_TEXT},
        {"file told raw", path("raw"), "TOMEKEEPER_PRINTER_OUTPUT", "raw", PrintFormat::Raw, ONE_PAGE_CRLF},
        {"device told text", "/dev/null", "TOMEKEEPER_PRINTER_OUTPUT", "Text", PrintFormat::Text, ""},
        {"earlier name, CP437", path("old-raw"), "TOMEKEEPER_PRINTER_CHARSET", "cp437", PrintFormat::Raw,
         ONE_PAGE_CRLF},
        {"earlier name, UTF-8", "/dev/null", "TOMEKEEPER_PRINTER_CHARSET", "utf-8", PrintFormat::Text, ""},
        {"an empty value is none", path("empty"), "TOMEKEEPER_PRINTER_OUTPUT", "", PrintFormat::Text, ONE_PAGE_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsetenv("TOMEKEEPER_PRINTER_OUTPUT");
        unsetenv("TOMEKEEPER_PRINTER_CHARSET");
        if (c.variable) setenv(c.variable, c.value, 1);
        point(4, c.lpt4);
        PrinterStream stream;
        const catalogue::PrinterChoice choice = catalogue::choose_printer(stream, 4);
        ASSERT_FALSE(choice.fell_back);
        EXPECT_EQ(choice.format_problem, "");
        EXPECT_EQ(stream.format(), c.expected);
        ASSERT_EQ(report(stream, ONE_PAGE), 0) << stream.error_message();
        if (c.bytes.empty()) continue;
        const std::string file = c.lpt4[0] == '|' ? path("piped") : c.lpt4;
        EXPECT_EQ(contents(file), c.bytes);
    }
}

// A value of the variable that is neither raw nor text is told (start-up
// shows it) and the default is used.
TEST_F(PrinterTest, AnUnknownOutputValueIsToldAndTheDefaultUsed) {
    for (const char* variable : {"TOMEKEEPER_PRINTER_OUTPUT", "TOMEKEEPER_PRINTER_CHARSET"}) {
        SCOPED_TRACE(variable);
        unsetenv("TOMEKEEPER_PRINTER_OUTPUT");
        unsetenv("TOMEKEEPER_PRINTER_CHARSET");
        setenv(variable, "latin-1", 1);
        point(1, path("out"));
        PrinterStream stream;
        const catalogue::PrinterChoice choice = catalogue::choose_printer(stream, 1);
        EXPECT_EQ(choice.format_problem, std::string("Invalid ") + variable + ", using raw for devices, else text");
        EXPECT_LE(choice.format_problem.size(), 77u);
        EXPECT_EQ(stream.format(), PrintFormat::Text);
    }
}

// Raw, the standard printer gets the line ends as formatted; a text port gets
// CR LF for each LF. Files are appended to, report after report.
TEST_F(PrinterTest, RawFilesTranslateLineEndsOnlyOnTextPorts) {
    setenv("TOMEKEEPER_PRINTER_OUTPUT", "raw", 1);
    const std::string text = "A\tB\f\n\rC\n\r";
    struct Case {
        int port;
        std::string expected;
    } cases[] = {
        {1, text + text},
        {2, "A\tB\f\r\n\rC\r\n\r"
            "A\tB\f\r\n\rC\r\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        std::string file = path(("lpt" + std::to_string(c.port)).c_str());
        point(c.port, file);
        PrinterStream stream;
        ASSERT_FALSE(catalogue::choose_printer(stream, c.port).fell_back);
        ASSERT_EQ(report(stream, text), 0) << stream.error_message();
        ASSERT_EQ(report(stream, text), 0) << stream.error_message();
        EXPECT_EQ(contents(file), c.expected);
    }
}

// A command receives each report as one job when the report ends, with the
// job's title in its environment.
TEST_F(PrinterTest, CommandGetsOneTitledJobPerReportAtItsEnd) {
    std::string jobs = path("jobs");
    point(1, "|{ echo \"$TOMEKEEPER_JOB_TITLE\"; cat; echo '<end>'; } >> " + jobs);
    PrinterStream stream;
    catalogue::choose_printer(stream, 1);
    ASSERT_EQ(stream.begin_report("Books by Author"), 0);
    stream.write("\f\n\rline one\n\r");
    stream.write("line two\n\r");
    EXPECT_FALSE(fs::exists(jobs));
    ASSERT_EQ(stream.end_report(), 0) << stream.error_message();
    ASSERT_EQ(report(stream, "\f\n\rsecond\n\r\f \n\r", "Library Investment"), 0);
    EXPECT_EQ(contents(jobs), "Tomekeeper - Books by Author\n\nline one\nline two\n<end>\n"
                              "Tomekeeper - Library Investment\n\nsecond\n<end>\n");
}

// The standard printer runs lp with the report's title and the options that
// fit a report page on a sheet; raw, with the option that leaves it unfiltered.
TEST_F(PrinterTest, TheSpoolerGetsATitledJobWithItsOptions) {
    const std::vector<std::string> text_options = {"-o", "cpi=12",        "-o", "lpi=7",       "-o", "page-left=54",
                                                   "-o", "page-right=36", "-o", "page-top=36", "-o", "page-bottom=36"};
    struct Case {
        const char* output;
        std::vector<std::string> options;
        std::string job;
    } cases[] = {
        {"text", text_options, ONE_PAGE_TEXT},
        {"raw", {"-o", "raw"}, ONE_PAGE},
    };
    fake_spooler("exit 0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        setenv("TOMEKEEPER_PRINTER_OUTPUT", c.output, 1);
        PrinterStream stream;
        catalogue::choose_printer(stream, 1);
        ASSERT_EQ(report(stream, ONE_PAGE), 0) << stream.error_message();
        std::vector<std::string> expected = {"-s", "-t", "Tomekeeper - Books by Title"};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        std::string args;
        for (const std::string& a : expected) args += a + "\n";
        EXPECT_EQ(contents(path("lp.args")), args);
        EXPECT_EQ(contents(path("lp.job")), c.job);
    }
}

// A failed job says why in the destination's own words (the first line it
// wrote to standard error), with what usually mends it; every line fits a
// message box.
TEST_F(PrinterTest, AFailedJobSaysWhyInTheDestinationsOwnWords) {
    std::string e_acutes;  // as many as fit after "LPT1: "
    for (int i = 0; i < 35; ++i) e_acutes += "\u00E9";
    struct Case {
        const char* name;
        std::string lpt1;  // "": the spooler, a fake lp that runs `spooler`
        std::string spooler;
        std::vector<std::string> lines;  // parts of the message's lines, in order
    } cases[] = {
        {"no default printer",
         "",
         "echo 'lp: Error - No default destination.' >&2; exit 1",
         {"LPT1: lp: Error - No default destination.", "lpadmin -d", "TOMEKEEPER_LPT1 elsewhere"}},
        {"no such printer",
         "",
         "echo >&2; echo 'lp: Error - The printer or class does not exist.' >&2; exit 1",
         {"LPT1: lp: Error - The printer or class does not exist.", "lpstat -p"}},
        {"spooler not answering",
         "",
         "echo 'lp: Error - Scheduler not responding.' >&2; exit 1",
         {"LPT1: lp: Error - Scheduler not responding.", "Start the print spooler"}},
        {"no spooler installed", "", "", {"LPT1: lp: No such file or directory", "The spooler's lp is missing"}},
        {"command's own words", "|echo 'printer on fire' >&2; exit 2", "", {"LPT1: printer on fire"}},
        // Cut to the box's width between two characters, never inside one.
        {"long words in UTF-8",
         "|for i in $(seq 60); do printf '\303\251'; done >&2; exit 2",
         "",
         {"LPT1: " + e_acutes}},
        {"exit status",
         "|cat > /dev/null; exit 3",
         "",
         {"LPT1: cat > /dev/null; exit 3: command failed, exit status 3"}},
        {"no such command",
         "|no_such_printer_command_here",
         "",
         {"LPT1: sh: 1: no_such_printer_command_here: not found", "The command was not found"}},
        // Ends without reading a job larger than a pipe holds: the program
        // must survive the broken pipe and say so.
        {"unread job", "|true", "", {"LPT1: true: Broken pipe"}},
        {"unwritable file", "/proc/no_such_dir/out", "", {"LPT1: cannot open /proc/no_such_dir/out"}},
    };
    const std::string big = "\f\n\r" + std::string(1 << 20, 'x') + "\n\r\f \n\r";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("PATH", path_.c_str(), 1);
        if (c.lpt1.empty()) {
            unsetenv("TOMEKEEPER_LPT1");
            if (!c.spooler.empty()) fake_spooler(c.spooler);
            else {
                fs::create_directory(path("no-lp"));
                setenv("PATH", path("no-lp").c_str(), 1);
            }
        } else {
            point(1, c.lpt1);
        }
        PrinterStream stream;
        catalogue::choose_printer(stream, 1);
        EXPECT_NE(report(stream, big), 0);
        const std::string& message = stream.error_message();
        std::vector<std::string> lines;
        std::stringstream split(message);
        for (std::string line; std::getline(split, line);) lines.push_back(line);
        ASSERT_GE(lines.size(), 1u) << message;
        EXPECT_LE(lines.size(), 3u) << message;
        for (const std::string& line : lines) EXPECT_LE(line.size(), 77u) << line;
        for (std::size_t i = 0; i < message.size();) ASSERT_GE(text::next_utf8(message, &i), 0) << message;
        std::size_t at = 0;
        for (const std::string& part : c.lines) {
            at = message.find(part, at);
            ASSERT_NE(at, std::string::npos) << "no \"" << part << "\" in order in: " << message;
        }
        EXPECT_EQ(message.rfind(c.lines.front(), 0), 0u) << message;
    }
}

// A destination that never takes the report is not waited on for ever: the
// watch stops the wait, the command and what it started are ended, and the
// report is told as cancelled. The watch is asked about every 50 ms.
TEST_F(PrinterTest, AWatchedWaitOnAHungCommandIsCancelled) {
    point(1, "|echo $$ > " + path("shell") + "; sleep 1000 & echo $! > " + path("child") + "; wait");
    PrinterStream stream;
    catalogue::choose_printer(stream, 1);
    int asked = 0;
    stream.set_wait_watch([&](int) { return !fs::exists(path("child")) || ++asked < 3; });
    EXPECT_NE(report(stream, ONE_PAGE), 0);
    EXPECT_TRUE(stream.cancelled());
    EXPECT_EQ(stream.error_message(), "LPT1: the report was cancelled; its command was ended.");
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(tk_test::process_running(path("shell")));
    EXPECT_FALSE(tk_test::process_running(path("child")));
    // The next report goes as usual.
    point(1, path("after"));
    PrinterStream next;
    catalogue::choose_printer(next, 1);
    EXPECT_EQ(report(next, ONE_PAGE), 0);
    EXPECT_FALSE(next.cancelled());
}

// A FIFO nobody reads is refused at once, never waited on; one whose reader
// stops reading is a wait the watch can cancel.
TEST_F(PrinterTest, AFifoIsNeverWaitedOnBlindly) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    point(1, fifo);
    PrinterStream unread;
    catalogue::choose_printer(unread, 1);
    EXPECT_NE(report(unread, ONE_PAGE), 0);
    EXPECT_EQ(unread.error_message(), "LPT1: " + fifo + ": no program reads this FIFO");

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PrinterStream stalled;
    catalogue::choose_printer(stalled, 1);
    bool asked = false;
    stalled.set_wait_watch([&](int) { return !(asked = true); });
    EXPECT_NE(report(stalled, "\f\n\r" + std::string(1 << 20, 'x') + "\n\r\f \n\r"), 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stalled.cancelled());
    EXPECT_EQ(stalled.error_message(), "LPT1: the report was cancelled.");
    close(reader);
}

// Ports 2..5 that cannot be opened fall back to the standard printer; other
// values are the standard printer without a fallback.
TEST_F(PrinterTest, PrinterChoiceFallsBackToTheStandardPrinter) {
    std::string standard = path("standard");
    point(1, standard);
    point(5, path("no_dir/lpt5"));
    struct Case {
        int prnport;
        bool fell_back;
    } cases[] = {{0, false}, {1, false}, {6, false}, {-1, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prnport);
        PrinterStream stream;
        EXPECT_EQ(catalogue::choose_printer(stream, c.prnport).fell_back, c.fell_back);
        EXPECT_EQ(stream.destination().port, 1);
        EXPECT_EQ(stream.destination().target, standard);
    }
    struct stat st;
    if (stat("/dev/lp1", &st) != 0) {
        PrinterStream stream;
        EXPECT_TRUE(catalogue::choose_printer(stream, 2).fell_back);
        ASSERT_EQ(report(stream, "x\n"), 0);
        EXPECT_EQ(contents(standard), "x\n");
    }
}

// A file that could not be opened at start-up is tried again by the next
// report, so that a destination that turns up later still prints.
TEST_F(PrinterTest, StandardPrinterFileIsRetriedAtEachReport) {
    std::string sub = path("later");
    std::string file = sub + "/out";
    point(1, file);
    PrinterStream stream;
    catalogue::choose_printer(stream, 1);
    EXPECT_NE(report(stream, "lost\n"), 0);
    fs::create_directory(sub);
    ASSERT_EQ(report(stream, "kept\n"), 0) << stream.error_message();
    EXPECT_EQ(contents(file), "kept\n");
}

}  // namespace
