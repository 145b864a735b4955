/*
 * Turns a report's bytes into UTF-8 one byte at a time, keeping its state in members, so add may
 * be given pieces cut anywhere, even inside a form feed line. finish comes once, after the last
 * piece; text_form makes the whole run for a report already in memory.
 */
#include "catalogue/reports/text_form.h"

#include "text/cp437.h"

namespace catalogue {

namespace {

constexpr char FORM_FEED = '\f';

void append_character(std::string& out, char byte) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c < 0x80) out += byte;
    else text::append_utf8(out, text::cp437_to_unicode(c));
}

}  // namespace

void TextForm::release(std::string& out) {
    if (written_) out += FORM_FEED;
    out += held_;
    written_ = true;
    holding_ = false;
    held_.clear();
}

void TextForm::add(std::string_view cp437, std::string& out) {
    for (char byte : cp437) {
        if (holding_) {
            // Until the form feed line ends, its bytes go to held_ instead of out. From "\f\n\r"
            // held_ gets just the line feed; the carriage return is dropped below, and the next
            // byte calls release. A second form feed also releases an unfinished line.
            if (!held_line_ended_ && byte != FORM_FEED) {
                held_line_ended_ = byte == '\n';
                after_line_feed_ = held_line_ended_;
                if (byte != ' ' && byte != '\n') held_blank_ = false;
                append_character(held_, byte);
                continue;
            }
            if (byte == '\r' && after_line_feed_) {
                after_line_feed_ = false;
                continue;
            }
            release(out);
        }
        if (byte == FORM_FEED) {
            holding_ = true;
            held_line_ended_ = false;
            held_blank_ = true;
            after_line_feed_ = false;
            continue;
        }
        if (byte == '\r' && after_line_feed_) {
            after_line_feed_ = false;
            continue;
        }
        after_line_feed_ = byte == '\n';
        append_character(out, byte);
        written_ = true;
    }
}

void TextForm::finish(std::string& out) {
    if (holding_ && !held_blank_) release(out);
    holding_ = false;
    held_.clear();
}

std::string text_form(std::string_view cp437) {
    TextForm form;
    std::string out;
    out.reserve(cp437.size());
    form.add(cp437, out);
    form.finish(out);
    return out;
}

}  // namespace catalogue
