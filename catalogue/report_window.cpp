#include "catalogue/report_window.h"

#include <chrono>
#include <string>

#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/entry_screen.h"
#include "catalogue/help.h"
#include "screen/kit.h"
#include "tables/catalogue_tables.h"
#include "text/cp437.h"

namespace catalogue {

namespace {

// Rows 2 to 14, columns 11 to 67 with the frame; inside, rows 0 to 10 and
// columns 0 to 54.
constexpr int TOP = 2, LEFT = 11, BOTTOM = 14, RIGHT = 67;
constexpr int MESSAGE_ROW = 2, MESSAGE_COL = 1;
constexpr int SCALE_ROW = 5, SCALE_COL = 2;
constexpr int BOX_ROW = 6, BOX_COL = 1;
constexpr int BAR_ROW = 7, FIRST_CELL_COL = 2;
constexpr unsigned char CELL = 0xB2;
// A report that waits this long for its destination says so on the
// window's last row.
constexpr int WAIT_SHOWN_AFTER_MS = 500;
constexpr int WAIT_ROW = 10;
constexpr std::chrono::milliseconds SHOW_EVERY{20};
// While a cell waits for SHOW_EVERY, the clock is read once in this many
// rows: read at every row it cost more than the drawing it spares.
constexpr int LOOK_EVERY = 64;

class ReportWindow : public ReportProgress {
public:
    ReportWindow(const app::Colours& colours, const char* title) {
        window_ = define_entry_window(colours, TOP, LEFT, BOTTOM, RIGHT, (std::string(" ") + title + " ").c_str());
        screen::activate_window(window_);
    }
    ~ReportWindow() override {
        screen::deactivate_window(window_);
        screen::close_window(window_);
    }
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;

    void message(const char* text) override { screen::write_at(MESSAGE_ROW, MESSAGE_COL, text); }

    void start(long rows) override {
        screen::write_at(SCALE_ROW, SCALE_COL, "0                      50%                     100%");
        const std::string line(PROGRESS_CELLS + 1, '\xC4');
        const std::string blanks(PROGRESS_CELLS + 1, ' ');
        screen::write_at(BOX_ROW, BOX_COL, ("\xDA" + line + "\xBF").c_str());
        screen::write_at(BOX_ROW + 1, BOX_COL, ("\xB3" + blanks + "\xB3").c_str());
        screen::write_at(BOX_ROW + 2, BOX_COL, ("\xC0" + line + "\xD9").c_str());
        bar_.start(rows);
        rows_ = rows;
        drawn_ = 0;
        unlooked_ = 0;
        shown_at_ = {};
        draw();
    }

    void step() override {
        // A report reads the catalogue and writes only its own temporary
        // tables: each row is a safe point to end at.
        if (screen::end_requested()) screen::end_as_requested();
        bar_.step();
        draw();
    }

    // The watch of a wait on the printer: once the wait is shown, Esc (or
    // Ctrl-C) cancels the report; an ending signal stops the wait too (the
    // program then ends). Until then no key is read: keys typed while a
    // report runs act when it has ended, as on a destination that takes it
    // at once.
    bool wait_for_printer(int waited_ms, int port) {
        if (screen::end_requested()) return false;
        if (waited_ms < WAIT_SHOWN_AFTER_MS) return true;
        if (!wait_shown_) {
            wait_shown_ = true;
            const std::string text = "Waiting for LPT" + std::to_string(port) + ":...   <ESC> Cancel report";
            screen::write_centred(WAIT_ROW, text.c_str());
        }
        return !screen::cancel_typed();
    }

private:
    // Only the cells not yet shown are written. Where a cell stands for many
    // rows, a new one is shown no sooner than SHOW_EVERY after the last (a
    // terminal update costs what hundreds of rows do, and the eye sees no
    // difference), the last cell at once; where a row fills cells, each row's.
    void draw() {
        const int cells = bar_.cells();
        if (cells <= drawn_) return;
        if (rows_ >= PROGRESS_CELLS && cells < PROGRESS_CELLS) {
            if (++unlooked_ < LOOK_EVERY && drawn_ > 0) return;
            unlooked_ = 0;
            const auto now = std::chrono::steady_clock::now();
            if (now - shown_at_ < SHOW_EVERY) return;
            shown_at_ = now;
        }
        screen::repeat_char(BAR_ROW, FIRST_CELL_COL + drawn_, CELL, cells - drawn_);
        drawn_ = cells;
    }

    int window_ = -1;
    ProgressBar bar_;
    long rows_ = 0;
    int drawn_ = 0;
    int unlooked_ = 0;  // rows since the clock was last read
    std::chrono::steady_clock::time_point shown_at_;
    bool wait_shown_ = false;
};

// The program's tables as the report writers read them: its book tables, and
// each lookup table once more on its LKP_CODE index (with the program's
// record buffer of that table) for the time of one report.
class ReportTablesOfProgram {
public:
    explicit ReportTablesOfProgram(Program& p) {
        report_tables.books = book_tables(p);
        LookupHandles* const by_kind[LOOKUP_KIND_COUNT] = {&report_tables.CATLKP, &report_tables.PUBLKP,
                                                           &report_tables.COVLKP, &report_tables.LOCLKP};
        for (int kind = 0; kind < LOOKUP_KIND_COUNT; ++kind) {
            const LookupTable& l = p.lookups[kind];
            *by_kind[kind] = {-1, l.record, l.desc};
            if (tables::ErrorCode e =
                    tables::open_table(l.name, &by_kind[kind]->table, tables::catalogue_tables::LOOKUP_CODE_FIELD, 0))
                app::fatal_error(p.desk, l.name, e);
            opened_[kind] = by_kind[kind]->table;
        }
    }
    ~ReportTablesOfProgram() {
        for (TableHandle t : opened_) tables::unexamined(tables::close_table(t));  // views only read
    }
    ReportTablesOfProgram(const ReportTablesOfProgram&) = delete;
    ReportTablesOfProgram& operator=(const ReportTablesOfProgram&) = delete;

    ReportTables report_tables;

private:
    TableHandle opened_[LOOKUP_KIND_COUNT] = {};
};

}  // namespace

int print_report(Program& p, const ReportDefinition& report) {
    bool failed = false;
    {
        const ReportTablesOfProgram of_program(p);
        ReportWindow window(p.desk.colours, report.window_title);
        const int port = p.printer.destination().port;
        p.printer.set_wait_watch([&window, port](int waited_ms) { return window.wait_for_printer(waited_ms, port); });
        p.printer.begin_report(report.name);
        const ReportStop stop =
            report.print({of_program.report_tables, p.settings.licensee, p.printer, window, local_time_now});
        if (stop) {
            if (stop.message) app::message_box(stop.message);
            app::fatal_error(p.desk, stop.label.c_str(), stop.code, stop.detail);
        }
        failed = p.printer.end_report() != 0;
        p.printer.set_wait_watch({});
        if (screen::end_requested()) screen::end_as_requested();
    }
    app::show_help(p.desk, HELP_MENU);
    // The destination's words are UTF-8, the screen's code page 437.
    if (failed) app::message_box(text::utf8_to_text(p.printer.error_message()).c_str());
    return 0;
}

}  // namespace catalogue
