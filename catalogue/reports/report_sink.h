// Where a report writer puts its bytes: the printer stream in TKR, a string in
// the tests, a file or standard output in a command-line tool.
#pragma once

#include <string>
#include <string_view>

namespace catalogue {

class ReportSink {
public:
    virtual ~ReportSink() = default;
    // The report's bytes in code page 437, exactly as formatted (line ends
    // "\n\r", tabs, form feeds). Writes are not answered: a sink that fails
    // keeps its failure for its owner to ask when the report has ended.
    virtual void write(std::string_view bytes) = 0;
};

// Keeps everything written, for tests and tools that print it themselves.
class StringSink : public ReportSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace catalogue
