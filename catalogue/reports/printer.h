// The printer stream of the catalogue: where the reports go.
//
// The ports of the settings row map to destinations of this system:
//   LPT1: (PRNPORT 1, and any value outside 2..5): the system's default
//         printer, through the print spooler's `lp`;
//   LPT2: .. LPT5: (PRNPORT 2..5): the parallel-port devices /dev/lp1 .. /dev/lp4.
// The environment variable TOMEKEEPER_LPT<n> (n = 1..5) points a port elsewhere:
// a path names a file the reports are appended to (or a device, such as a USB
// printer's /dev/usb/lp0, or a FIFO), "|command" a shell command that receives
// each report on its standard input.
//
// Two forms of output. The reports are formatted in code page 437 with "\n\r"
// line ends and a form feed line before each page (report_sink.h):
//   - raw: those bytes exactly, the text ports LPT2: to LPT5: sending each line
//     feed as CR LF, as a PC printer takes them. A device (a parallel port, or
//     a path that is a character device) gets this form;
//   - text: the text form (text_form.h): UTF-8, line feeds alone, form feeds
//     only between pages. The spooler, a command and a regular file get it.
// TOMEKEEPER_PRINTER_OUTPUT ("raw" or "text") sets the form for every
// destination; the earlier TOMEKEEPER_PRINTER_CHARSET ("CP437": raw, "UTF-8":
// text) is read when it is not set.
//
// The spooler gets one job per report, handed over when the report ends, with
// the report's title and the job options that fit a report page on one sheet
// (or, raw, with the option that sends the bytes unfiltered); a command gets
// the same job on its standard input, the title in TOMEKEEPER_JOB_TITLE.
// Files and devices are opened at start-up and written as the report prints,
// 64 KB at a time, the rest when it ends. Nothing here waits blindly: opening
// never blocks (a FIFO nobody reads is refused), and a wait on a destination
// is watched (print_job.h), so that the user can cancel it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/reports/print_job.h"
#include "catalogue/reports/report_sink.h"
#include "catalogue/reports/text_form.h"

namespace catalogue {

enum class DestinationKind { Spooler, Command, File, Device };
enum class PrintFormat { Raw, Text };

struct PrinterDestination {
    DestinationKind kind = DestinationKind::Spooler;
    std::string target;                 // the command or the path; "lp" for the spooler
    int port = 1;                       // 1..5, LPT1: .. LPT5:
    bool crlf = false;                  // a text port: raw line feeds go out as CR LF
    std::optional<PrintFormat> format;  // asked for by the environment
};

// The destination of a port (1..5) as the environment maps it.
PrinterDestination destination_for_port(int port);

// The form the environment asks for, if any; `problem` is the message for a
// value that is neither raw nor text (the default is used then), else empty.
struct FormatChoice {
    std::optional<PrintFormat> format;
    std::string problem;
};
FormatChoice chosen_format();

// The spooler's command for one job: lp with the job's title ("Tomekeeper -
// Books by Title") and, for the text form, the options of its text filter
// that print one report page (61 lines of up to 80 columns) on one sheet of
// A4 or Letter; for the raw form the option that leaves the bytes unfiltered.
std::vector<std::string> spooler_command(const std::string& job_title, PrintFormat format);

class PrinterStream : public ReportSink {
public:
    PrinterStream() = default;
    PrinterStream(const PrinterStream&) = delete;
    PrinterStream& operator=(const PrinterStream&) = delete;
    ~PrinterStream() override;

    // Takes the destination; a file or device is opened now, without
    // waiting, and the form settled. Returns 0, or the errno of the failed
    // open (the stream then holds nothing, and the next begin_report tries
    // again).
    int open(const PrinterDestination& destination);
    const PrinterDestination& destination() const { return destination_; }
    // What the destination receives (settled by open).
    PrintFormat format() const { return format_; }
    // Watches every wait on the destination from now on (none: waits last).
    void set_wait_watch(WaitWatch watch) { watch_ = std::move(watch); }

    // One report: begin_report with the report's name ("Books by Title"),
    // any number of writes, end_report. Writes collect the report for the
    // spooler or a command and go on to a file or device in pieces.
    // end_report writes the rest, or hands the job over and waits for it.
    // After a failure the rest of the report is dropped; begin_report and
    // end_report return 0 or non-zero, and error_message() then says what
    // failed: its first line names the port and what the destination said
    // (a command's own first line on its standard error), a second and third
    // line, when there are any, say what usually mends it. Each line fits a
    // message box (77 columns); the text is UTF-8.
    int begin_report(const std::string& report_name);
    void write(std::string_view bytes) override;
    int end_report();
    const std::string& error_message() const { return error_; }
    // The last report's wait was stopped by the watch.
    bool cancelled() const { return cancelled_; }

private:
    int fail(const std::string& what, int error_number);
    int fail_job(const JobOutcome& outcome, const std::string& command_name);
    void flush_chunk();

    PrinterDestination destination_;
    PrintFormat format_ = PrintFormat::Text;
    WaitWatch watch_;
    int fd_ = -1;
    bool open_ = false;
    bool failed_ = false;
    bool cancelled_ = false;
    std::string title_;  // of the report being printed
    TextForm text_form_;
    std::string job_;  // the spooler's or command's job, or what a file or device is still to get
    std::string error_;
};

// The printer choice of start-up: the port's destination opened; a port 2..5
// that cannot be opened falls back to the standard printer and sets fell_back
// (start-up then says "Invalid Print Port, using LPT1:"). Any other port value
// is the standard printer without a fallback. format_problem is
// chosen_format()'s problem, for start-up to tell.
struct PrinterChoice {
    bool fell_back = false;
    std::string format_problem;
};
PrinterChoice choose_printer(PrinterStream& stream, int prnport);

}  // namespace catalogue
