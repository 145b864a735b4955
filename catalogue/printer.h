// The printer stream of the catalogue: where the reports go.
//
// The ports of the settings row map to destinations of this system:
//   LPT1: (PRNPORT 1, and any value outside 2..5): the print spooler, `lp -s`;
//   LPT2: .. LPT5: (PRNPORT 2..5): the parallel-port devices /dev/lp1 .. /dev/lp4.
// The environment variable TOMEKEEPER_LPT<n> (n = 1..5) points a port elsewhere:
// a path names a file the reports are appended to, "|command" a shell command
// that receives each report on its standard input. TOMEKEEPER_PRINTER_CHARSET
// chooses the character set of files, devices and commands: "CP437" (the
// default, the bytes as the reports format them) or "UTF-8". The spooler always
// gets UTF-8, which is what its text filters read.
//
// Spooler and command destinations get one job per report, sent when the
// report ends; files and devices are opened at start-up and written through.
// LPT2: to LPT5: are text ports: each line feed goes out as CR LF. The standard
// printer gets the bytes untranslated.
#pragma once

#include <cstddef>
#include <string>

namespace catalogue {

enum class DestinationKind { Command, File, Device };

struct PrinterDestination {
    DestinationKind kind = DestinationKind::Command;
    std::string target;      // the shell command, or the path
    int port = 1;            // 1..5, LPT1: .. LPT5:
    bool crlf = false;       // a text port: LF goes out as CR LF
    bool utf8 = false;       // convert code page 437 to UTF-8
};

// The destination of a port (1..5) as the environment maps it.
PrinterDestination destination_for_port(int port);

class PrinterStream {
public:
    PrinterStream() = default;
    PrinterStream(const PrinterStream&) = delete;
    PrinterStream& operator=(const PrinterStream&) = delete;
    ~PrinterStream();

    // Takes the destination; a file or device is opened now. Returns 0, or the
    // errno of the failed open (the stream then holds nothing).
    int open(const PrinterDestination& destination);
    const PrinterDestination& destination() const { return destination_; }

    // One report: begin, any number of writes (code page 437 bytes), end.
    // Writes collect the report for a command and pass through to a file or
    // device. end_report sends a command its job and waits for it. Each returns
    // 0 or non-zero on failure, and error_message() then says what failed in a
    // line short enough for a message box. After a failure the rest of the
    // report is dropped and end_report returns the failure again.
    int begin_report();
    int write(const char* text, std::size_t length);
    int print(const char* text);  // a terminated string
    int end_report();
    const std::string& error_message() const { return error_; }

private:
    int fail(const std::string& what, int error_number);
    int put(const std::string& bytes);

    PrinterDestination destination_;
    int fd_ = -1;
    bool open_ = false;
    bool failed_ = false;
    std::string job_;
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
