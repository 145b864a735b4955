// The text form of a report: what a text destination (the spooler, a
// command, a regular file) receives in place of the report's own bytes, so
// that a text filter prints N report pages on N sheets.
//
// The report's bytes are code page 437 with "\n\r" line ends, a form feed
// line ("\f\n\r") before each page header and a closing one ("\f \n\r") at
// the end. Their text form is UTF-8 with "\n" line ends:
//   - a carriage return right after a line feed is dropped (any other stays);
//   - a form feed line becomes a form feed between two pages: before the
//     first page of the report it is dropped, and at the end of the report a
//     form feed line that holds nothing but blanks is dropped whole. The
//     line feed that ends the form feed line stays, so that every page keeps
//     the blank top line of its header, the first as well;
//   - every other byte is the UTF-8 form of its code page 437 character
//     (tabs as they are).
#pragma once

#include <string>
#include <string_view>

namespace catalogue {

class TextForm {
public:
    // Appends the text form of the next bytes of a report to `out`; a form
    // feed line is kept back until what follows it shows what it is.
    void add(std::string_view cp437, std::string& out);
    // The end of the report: appends what was kept back, if anything is due.
    void finish(std::string& out);

private:
    void release(std::string& out);

    bool written_ = false;          // something has gone to `out`
    bool after_line_feed_ = false;  // the last byte was a line feed
    bool holding_ = false;          // within or right after a form feed line
    bool held_line_ended_ = false;  // the form feed line is complete
    bool held_blank_ = true;        // it holds only blanks
    std::string held_;              // its text form after the form feed
};

// The text form of a whole report.
std::string text_form(std::string_view cp437);

}  // namespace catalogue
