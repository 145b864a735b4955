// A print spooler of the test's own: the system's cupsd with a private
// configuration, spool, state and logs under a temporary directory,
// listening only on a socket there, and queues that keep each job as the
// PDF the spooler's filters made of it (a backend of the test's own writes
// it beside its title). Programs reach it through CUPS_SERVER. Stopped,
// with everything it made, when the object goes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace spooler_test {

class PrivateSpooler {
public:
    PrivateSpooler();  // starts cupsd; started() says whether it did
    ~PrivateSpooler();
    PrivateSpooler(const PrivateSpooler&) = delete;
    PrivateSpooler& operator=(const PrivateSpooler&) = delete;

    // Success once cupsd answers on its socket; else why not, with the end
    // of its error log.
    ::testing::AssertionResult started() const;
    // What CUPS_SERVER is to name.
    const std::string& server() const { return socket_; }
    // The environment that sends a program's lp to this spooler alone: its
    // server, and a home of its own (no personal default printer).
    std::vector<std::pair<std::string, std::string>> environment() const;

    // An administration command (lpadmin ...) run against this spooler.
    ::testing::AssertionResult run(const std::string& command) const;
    // A queue whose jobs are kept as PDF, its paper A4 or Letter.
    ::testing::AssertionResult add_pdf_queue(const std::string& name, const std::string& page_size) const;

    struct Job {
        int id = 0;
        std::string title;
        std::string pdf;  // the file's path
    };
    // The jobs kept so far, in the order they came; waits until there are
    // at least `count` (at most 60 s).
    std::vector<Job> jobs(std::size_t count) const;

    void stop();  // cupsd ended, as when the spooler is not running

private:
    std::string error_log_tail() const;

    tk_test::TempDir dir_;
    std::string socket_;
    pid_t pid_ = -1;
    std::string why_;
};

// The text of each page of a PDF as pdftotext lays it out, read back to
// the characters printed. The spooler's text filter embeds its font
// without a table of the characters its glyphs show, so pdftotext gives
// the glyph numbers; they are mapped back through the character map of
// the font the filter takes (fontconfig's monospace). pdftotext reads six
// glyph numbers as blanks or line ends ("&'()*" and "="), which are lost.
std::vector<std::string> pdf_pages(const std::string& pdf);
// pdfinfo's count of pages and size ("595 x 842").
int pdf_page_count(const std::string& pdf);
std::string pdf_page_size(const std::string& pdf);

// The output of a shell command (standard error too), and its exit status.
std::pair<int, std::string> shell(const std::string& command);

}  // namespace spooler_test
