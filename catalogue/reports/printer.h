// The printer stream of the catalogue: where the reports go.
//
// The ports of the settings row map to destinations of this system:
//   LPT1: (PRNPORT 1, and any value outside 2..5): the print spooler, `lp -s`;
//   LPT2: .. LPT5: (PRNPORT 2..5): the parallel-port devices /dev/lp1 .. /dev/lp4.
// The environment variable TOMEKEEPER_LPT<n> (n = 1..5) points a port elsewhere:
// a path names a file the reports are appended to (or a device, such as a USB
// printer's /dev/usb/lp0), "|command" a shell command that receives each
// report on its standard input.
//
// Character set. The reports are formatted in code page 437; the stream
// sends each kind of destination what it reads:
//   - a device (a parallel port, or a path that is a character device): the
//     code page 437 bytes, the PC printer's own character set;
//   - the spooler, a command, a regular file: UTF-8, what CUPS' text filters,
//     the commands and the text tools of this system read.
// TOMEKEEPER_PRINTER_CHARSET ("CP437" or "UTF-8") overrides that for every
// destination, for a raw printer behind a command or a queue.
//
// Spooler and command destinations get one job per report, handed over when
// the report ends; files and devices are opened at start-up and written as
// the report prints, 64 KB at a time, the rest when it ends. LPT2: to LPT5: are text ports: each line feed goes out as CR LF.
// The standard printer gets the line ends untranslated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/reports/report_sink.h"

namespace catalogue {

enum class DestinationKind { Command, File, Device };
enum class Charset { CP437, UTF8 };

struct PrinterDestination {
    DestinationKind kind = DestinationKind::Command;
    std::string target;                // the shell command, or the path
    int port = 1;                      // 1..5, LPT1: .. LPT5:
    bool crlf = false;                 // a text port: LF goes out as CR LF
    std::optional<Charset> charset;    // chosen by TOMEKEEPER_PRINTER_CHARSET
};

// The destination of a port (1..5) as the environment maps it.
PrinterDestination destination_for_port(int port);

class PrinterStream : public ReportSink {
public:
    PrinterStream() = default;
    PrinterStream(const PrinterStream&) = delete;
    PrinterStream& operator=(const PrinterStream&) = delete;
    ~PrinterStream() override;

    // Takes the destination; a file or device is opened now, and its
    // character set settled. Returns 0, or the errno of the failed open (the
    // stream then holds nothing, and the next begin_report tries again).
    int open(const PrinterDestination& destination);
    const PrinterDestination& destination() const { return destination_; }
    // What the destination receives (settled by open).
    Charset charset() const { return charset_; }

    // One report: begin_report, any number of writes, end_report. Writes
    // collect the report for a command and go on to a file or device in
    // pieces. end_report writes the rest, or hands a command its job and
    // waits for it. After a failure
    // the rest of the report is dropped; begin_report and end_report return
    // 0 or non-zero, and error_message() then says what failed in a line
    // short enough for a message box.
    int begin_report();
    void write(std::string_view bytes) override;
    int end_report();
    const std::string& error_message() const { return error_; }

private:
    int fail(const std::string& what, int error_number);
    void flush_chunk();

    PrinterDestination destination_;
    Charset charset_ = Charset::UTF8;
    int fd_ = -1;
    bool open_ = false;
    bool failed_ = false;
    std::string job_;  // a command's job, or what a file or device is still to get
    std::string error_;
};

// The printer choice of start-up: the port's destination opened; a port 2..5
// that cannot be opened falls back to the standard printer and sets fell_back
// (start-up then says "Invalid Print Port, using LPT1:"). Any other port value
// is the standard printer without a fallback.
struct PrinterChoice {
    bool fell_back = false;
};
PrinterChoice choose_printer(PrinterStream& stream, int prnport);

}  // namespace catalogue
