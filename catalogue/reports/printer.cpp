#include "catalogue/reports/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace catalogue {

namespace {

constexpr const char* SPOOLER = "lp";
constexpr const char* JOB_TITLE_VARIABLE = "TOMEKEEPER_JOB_TITLE";
constexpr const char* OUTPUT_VARIABLE = "TOMEKEEPER_PRINTER_OUTPUT";
constexpr const char* CHARSET_VARIABLE = "TOMEKEEPER_PRINTER_CHARSET";
// The widest line a message box shows.
constexpr std::size_t LINE_LIMIT = 77;
// A file or device is written in pieces of this size, and the rest at the
// end of the report.
constexpr std::size_t WRITE_CHUNK = 64 * 1024;

// The options of the spooler's text filter for one report page (61 lines of
// up to 80 columns) on one sheet: 12 characters and 7 lines an inch, margins
// in points (72 an inch). Measured with the text filter: they leave 84
// columns and 74 lines on A4, 87 columns and 70 lines on Letter. The filter
// starts a sheet of its own when a page fills all its lines before a form
// feed, so a sheet must hold more than 61. Its defaults (10 and 6 an inch,
// the printer's margins) give 77 columns on A4 and 60 lines on Letter: every
// report page took two sheets.
constexpr const char* TEXT_JOB_OPTIONS[] = {"cpi=12",        "lpi=7",       "page-left=54",
                                            "page-right=36", "page-top=36", "page-bottom=36"};
// A raw destination behind the spooler takes the bytes unfiltered.
constexpr const char* RAW_JOB_OPTION = "raw";

std::string port_name(int port) { return "LPT" + std::to_string(port) + ":"; }
std::string port_variable(int port) { return "TOMEKEEPER_LPT" + std::to_string(port); }
std::string job_title(const std::string& report_name) { return "Tomekeeper - " + report_name; }

// Upper case without '-' and '_'.
std::string folded(const char* value) {
    std::string s;
    for (const char* p = value; *p; ++p)
        if (*p != '-' && *p != '_') s += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

// Cut to the limit, never inside a UTF-8 character (a command's words may
// hold some).
void cut_to_line(std::string& line) {
    if (line.size() <= LINE_LIMIT) return;
    std::size_t cut = LINE_LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
}

bool contains(const std::string& text, const char* part) {
    std::string a = folded(text.c_str()), b = folded(part);
    return a.find(b) != std::string::npos;
}

// What usually mends a failed job, from what the command said: one or two
// lines, or nothing.
std::string hint_for(const JobOutcome& outcome, DestinationKind kind, int port) {
    const std::string elsewhere = "point " + port_variable(port) + " elsewhere.";
    if (contains(outcome.problem, "No default destination"))
        return "No default printer, or no print spooler running: set a default printer\n"
               "with lpadmin -d NAME, start the spooler, or " +
               elsewhere;
    if (contains(outcome.problem, "does not exist"))
        return "The spooler knows no such printer: lpstat -p lists them, and lpadmin -d NAME\n"
               "sets the default one; or " +
               elsewhere;
    if (contains(outcome.problem, "Scheduler not responding") || contains(outcome.problem, "Connection refused") ||
        contains(outcome.problem, "Unable to connect"))
        return "Start the print spooler, or " + elsewhere;
    if (outcome.missing)
        return kind == DestinationKind::Spooler ? "The spooler's lp is missing: install it, or " + elsewhere
                                                : "The command was not found: install it, or " + elsewhere;
    return {};
}

// A character device is a printer of its own (a port, a USB printer): it gets
// the raw form; everything else on this system reads text.
PrintFormat format_of(const PrinterDestination& d, int fd) {
    if (d.format) return *d.format;
    if (d.kind == DestinationKind::Device) return PrintFormat::Raw;
    struct stat st {};
    if (d.kind == DestinationKind::File && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode))
        return PrintFormat::Raw;
    return PrintFormat::Text;
}

// Appends the raw form: the bytes, with CR LF for each line feed on a text port.
void append_raw(bool crlf, std::string_view bytes, std::string& out) {
    if (!crlf) {
        out.append(bytes);
        return;
    }
    for (char byte : bytes) {
        if (byte == '\n') out += '\r';
        out += byte;
    }
}

}  // namespace

FormatChoice chosen_format() {
    // Each variable with the (folded) values it takes for either form.
    struct Variable {
        const char* name;
        const char* raw[2];
        const char* text;
    };
    static constexpr Variable variables[] = {{OUTPUT_VARIABLE, {"RAW", "RAW"}, "TEXT"},
                                             {CHARSET_VARIABLE, {"CP437", "IBM437"}, "UTF8"}};
    FormatChoice choice;
    for (const Variable& v : variables) {
        // An empty value is no value.
        const char* value = std::getenv(v.name);
        if (!value || !*value) continue;
        const std::string s = folded(value);
        if (s == v.raw[0] || s == v.raw[1]) choice.format = PrintFormat::Raw;
        else if (s == v.text) choice.format = PrintFormat::Text;
        else choice.problem = std::string("Invalid ") + v.name + ", using raw for devices, else text";
        break;
    }
    return choice;
}

std::vector<std::string> spooler_command(const std::string& title, PrintFormat format) {
    std::vector<std::string> argv = {SPOOLER, "-s", "-t", title};
    if (format == PrintFormat::Raw) {
        argv.insert(argv.end(), {"-o", RAW_JOB_OPTION});
        return argv;
    }
    for (const char* option : TEXT_JOB_OPTIONS) argv.insert(argv.end(), {"-o", option});
    return argv;
}

PrinterDestination destination_for_port(int port) {
    PrinterDestination d;
    d.port = port;
    d.crlf = port != 1;
    const char* value = std::getenv(port_variable(port).c_str());
    if (value && *value) {
        d.kind = value[0] == '|' ? DestinationKind::Command : DestinationKind::File;
        d.target = value[0] == '|' ? value + 1 : value;
    } else if (port == 1) {
        d.kind = DestinationKind::Spooler;
        d.target = SPOOLER;
    } else {
        d.kind = DestinationKind::Device;
        d.target = "/dev/lp" + std::to_string(port - 1);
    }
    d.format = chosen_format().format;
    return d;
}

PrinterStream::~PrinterStream() {
    if (fd_ >= 0) ::close(fd_);
}

int PrinterStream::open(const PrinterDestination& destination) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    destination_ = destination;
    open_ = false;
    failed_ = false;
    job_.clear();
    error_.clear();
    if (destination.kind == DestinationKind::File || destination.kind == DestinationKind::Device) {
        // Opening never waits: not for a printer that is not ready, not for
        // a reader of a FIFO. The writes wait, watched.
        int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        if (destination.kind == DestinationKind::File) flags |= O_CREAT | O_APPEND;
        fd_ = ::open(destination.target.c_str(), flags, 0644);
        if (fd_ < 0) {
            const int e = errno;
            struct stat st {};
            if (e == ENXIO && ::stat(destination.target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
                fail(destination.target + ": no program reads this FIFO", 0);
            else fail("cannot open " + destination.target, e);
            return e;
        }
    }
    format_ = format_of(destination, fd_);
    open_ = true;
    return 0;
}

int PrinterStream::fail(const std::string& what, int error_number) {
    failed_ = true;
    error_ = port_name(destination_.port) + " " + what;
    if (error_number) error_ += std::string(": ") + std::strerror(error_number);
    cut_to_line(error_);
    return error_number ? error_number : -1;
}

int PrinterStream::fail_job(const JobOutcome& outcome, const std::string& command_name) {
    if (outcome.result == JobOutcome::Cancelled) {
        cancelled_ = true;
        return fail("the report was cancelled; its command was ended.", 0);
    }
    fail(outcome.own_words ? outcome.problem : command_name + ": " + outcome.problem, 0);
    if (const std::string hint = hint_for(outcome, destination_.kind, destination_.port); !hint.empty())
        error_ += "\n" + hint;
    return -1;
}

int PrinterStream::begin_report(const std::string& report_name) {
    job_.clear();
    title_ = job_title(report_name);
    text_form_ = TextForm{};
    cancelled_ = false;
    if (!open_) {
        // The stream was never opened, or its open failed at start-up: try
        // again, so that a printer switched on later still prints.
        return open(destination_);
    }
    failed_ = false;
    error_.clear();
    return 0;
}

void PrinterStream::flush_chunk() {
    const int e = write_watched(fd_, job_, watch_);
    job_.clear();
    if (e == ECANCELED) {
        cancelled_ = true;
        fail("the report was cancelled.", 0);
    } else if (e) {
        fail("write failed", e);
    }
}

void PrinterStream::write(std::string_view bytes) {
    if (failed_) return;
    if (!open_) {
        fail("not open", 0);
        return;
    }
    if (format_ == PrintFormat::Raw) append_raw(destination_.crlf, bytes, job_);
    else text_form_.add(bytes, job_);
    const bool streamed = destination_.kind == DestinationKind::File || destination_.kind == DestinationKind::Device;
    if (streamed && job_.size() >= WRITE_CHUNK) flush_chunk();
}

int PrinterStream::end_report() {
    if (failed_) return -1;
    if (!open_) return fail("not open", 0);
    if (format_ == PrintFormat::Text) text_form_.finish(job_);
    switch (destination_.kind) {
        case DestinationKind::File:
        case DestinationKind::Device: flush_chunk(); return failed_ ? -1 : 0;
        case DestinationKind::Spooler:
        case DestinationKind::Command: {
            std::string job;
            job.swap(job_);
            if (job.empty()) return 0;
            JobCommand command;
            if (destination_.kind == DestinationKind::Spooler) command.argv = spooler_command(title_, format_);
            else command.shell_command = destination_.target;
            command.environment = {{JOB_TITLE_VARIABLE, title_}};
            const JobOutcome outcome = run_job(command, job, watch_);
            return outcome.result == JobOutcome::Done ? 0 : fail_job(outcome, command.name());
        }
    }
    return 0;
}

PrinterChoice choose_printer(PrinterStream& stream, int prnport) {
    PrinterChoice choice;
    choice.format_problem = chosen_format().problem;
    if (prnport >= 2 && prnport <= 5) {
        if (stream.open(destination_for_port(prnport)) == 0) return choice;
        choice.fell_back = true;
    }
    stream.open(destination_for_port(1));
    return choice;
}

}  // namespace catalogue
