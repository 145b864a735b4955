#include "catalogue/reports/printer.h"

#include "text/cp437.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace catalogue {

namespace {

constexpr const char* SPOOLER_COMMAND = "lp -s";
constexpr std::size_t MESSAGE_LIMIT = 73;  // what a message box can show
// A file or device is written in pieces of this size, and the rest at the
// end of the report.
constexpr std::size_t WRITE_CHUNK = 64 * 1024;

// Appends the bytes as the destination receives them.
void translate(bool crlf, Charset charset, std::string_view bytes, std::string& out) {
    if (!crlf && charset == Charset::UTF8) {
        out += text::text_to_utf8(bytes);
        return;
    }
    for (char byte : bytes) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '\n' && crlf) out += '\r';
        if (c >= 0x80 && charset == Charset::UTF8)
            text::append_utf8(out, text::cp437_to_unicode(c));
        else
            out += byte;
    }
}

std::optional<Charset> chosen_charset() {
    const char* charset = std::getenv("TOMEKEEPER_PRINTER_CHARSET");
    if (!charset) return std::nullopt;
    std::string s;
    for (const char* p = charset; *p; ++p)
        if (*p != '-' && *p != '_') s += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (s == "UTF8") return Charset::UTF8;
    if (s == "CP437" || s == "IBM437") return Charset::CP437;
    return std::nullopt;
}

// A character device is a printer of its own (a port, a USB printer): it gets
// its own code page; everything else on this system reads UTF-8.
Charset charset_of(const PrinterDestination& d, int fd) {
    if (d.charset) return *d.charset;
    if (d.kind == DestinationKind::Device) return Charset::CP437;
    struct stat st {};
    if (d.kind == DestinationKind::File && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode))
        return Charset::CP437;
    return Charset::UTF8;
}

int write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Runs the command through the shell with the job on its standard input; its
// own output is discarded so that it cannot write over the screen. Returns 0,
// or a description of the failure.
std::string run_job(const std::string& command, const std::string& job) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::strerror(errno);
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return std::strerror(e);
    }
    if (pid == 0) {
        ::dup2(pipe_fds[0], STDIN_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    // A command that ends before reading everything must not end the program.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    int write_error = write_all(pipe_fds[1], job);
    ::close(pipe_fds[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::strerror(errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "command not found";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "command failed, exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "command ended by signal " + std::to_string(WTERMSIG(status));
    if (write_error) return std::strerror(write_error);
    return {};
}

std::string port_name(int port) { return "LPT" + std::to_string(port) + ":"; }

}  // namespace

PrinterDestination destination_for_port(int port) {
    PrinterDestination d;
    d.port = port;
    d.crlf = port != 1;
    std::string variable = "TOMEKEEPER_LPT" + std::to_string(port);
    const char* value = std::getenv(variable.c_str());
    if (value && *value) {
        if (value[0] == '|') {
            d.kind = DestinationKind::Command;
            d.target = value + 1;
        } else {
            d.kind = DestinationKind::File;
            d.target = value;
        }
    } else if (port == 1) {
        d.kind = DestinationKind::Command;
        d.target = SPOOLER_COMMAND;
    } else {
        d.kind = DestinationKind::Device;
        d.target = "/dev/lp" + std::to_string(port - 1);
    }
    d.charset = chosen_charset();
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
    if (destination.kind != DestinationKind::Command) {
        // A device is opened without waiting for a printer that is not
        // ready, then written to in the ordinary blocking way.
        int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
        if (destination.kind == DestinationKind::File) flags |= O_CREAT | O_APPEND;
        if (destination.kind == DestinationKind::Device) flags |= O_NONBLOCK;
        fd_ = ::open(destination.target.c_str(), flags, 0644);
        if (fd_ < 0) {
            int e = errno;
            fail("cannot open " + destination.target, e);
            return e;
        }
        if (destination.kind == DestinationKind::Device)
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    charset_ = charset_of(destination, fd_);
    open_ = true;
    return 0;
}

int PrinterStream::fail(const std::string& what, int error_number) {
    failed_ = true;
    error_ = port_name(destination_.port) + " " + what;
    if (error_number) error_ += std::string(": ") + std::strerror(error_number);
    if (error_.size() > MESSAGE_LIMIT) error_.resize(MESSAGE_LIMIT);
    return error_number ? error_number : -1;
}

int PrinterStream::begin_report() {
    job_.clear();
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
    const int e = write_all(fd_, job_);
    job_.clear();
    if (e) fail("write failed", e);
}

void PrinterStream::write(std::string_view bytes) {
    if (failed_) return;
    if (!open_) {
        fail("not open", 0);
        return;
    }
    translate(destination_.crlf, charset_, bytes, job_);
    if (destination_.kind != DestinationKind::Command && job_.size() >= WRITE_CHUNK) flush_chunk();
}

int PrinterStream::end_report() {
    if (!failed_ && open_ && destination_.kind != DestinationKind::Command) flush_chunk();
    if (failed_) return -1;
    if (!open_) return fail("not open", 0);
    if (destination_.kind == DestinationKind::Command) {
        std::string job;
        job.swap(job_);
        if (job.empty()) return 0;
        std::string problem = run_job(destination_.target, job);
        if (!problem.empty()) return fail(destination_.target + ": " + problem, 0);
    }
    return 0;
}

PrinterChoice choose_printer(PrinterStream& stream, int prnport) {
    PrinterChoice choice;
    if (prnport >= 2 && prnport <= 5) {
        if (stream.open(destination_for_port(prnport)) == 0) return choice;
        choice.fell_back = true;
    }
    stream.open(destination_for_port(1));
    return choice;
}

}  // namespace catalogue
