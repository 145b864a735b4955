// TKR waiting on a printer that does not take its report, in the
// pseudo-terminal: a command that never ends, a FIFO nobody reads, a FIFO
// whose reader has stopped. Nothing freezes the program: Esc cancels the
// wait, an ending signal ends the program with the terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "report_capture.h"
#include "startup_library.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

namespace {

using harness::Key;
using tk_test::Library;
using namespace report_capture;

constexpr const char* WAITING = "Waiting for LPT1:...   <ESC> Cancel report";

// A printer command that keeps its pid and never ends.
std::string hung_command(const Library& lib) { return "|echo $$ > " + lib.path("command.pid") + "; exec sleep 1000"; }

// Esc, or Ctrl-C, cancels a report that waits; the command is ended, the
// box says so, and the Reports Menu goes on. Other keys do nothing.
TEST(PrinterWait, EscOrCtrlCCancelsAReportWaitingOnAHungCommand) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "Ctrl-C");
        Library lib;
        small_catalogue(lib);
        auto t = lib.start({{"TOMEKEEPER_LPT1", hung_command(lib)}});
        open_reports_menu(*t);
        t->type("1");
        ASSERT_TRUE(t->wait_for(WAITING));
        ASSERT_TRUE(tk_test::process_running(lib.path("command.pid")));
        t->type("x");
        if (escape) t->press(Key::Esc);
        else t->ctrl('C');
        ASSERT_TRUE(t->wait_for("LPT1: the report was cancelled; its command was ended."));
        EXPECT_FALSE(t->contains("Books By Title"));
        EXPECT_FALSE(tk_test::process_running(lib.path("command.pid")));
        t->type(" ");
        ASSERT_TRUE(t->wait_gone("the report was cancelled"));
        ASSERT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", MESSAGE_ROW_0));
        leave(*t);
    }
}

// Keys typed while a report runs have no effect until it has ended, also on
// a command that takes the report at once: "5" then leaves the Reports Menu
// and Esc closes it, after the report has gone whole to the command.
TEST(PrinterWait, KeysTypedAheadOfAReportThatIsNotKeptWaitingActAfterIt) {
    for (const char* ahead : {"5", "\033"}) {
        SCOPED_TRACE(ahead[0] == '5' ? "5" : "Esc");
        Library lib;
        small_catalogue(lib);
        const std::string printed = lib.path("printed");
        auto t = lib.start({{"TOMEKEEPER_LPT1", "|cat > " + printed}});
        open_reports_menu(*t);
        t->send(std::string("1") + ahead);
        // The Reports Menu hides the Main Menu's title, the report window both.
        ASSERT_TRUE(t->wait_for("\u2524 Main Menu \u251c"));
        EXPECT_FALSE(t->contains("cancelled"));
        tk_test::exit_to_dos(*t);
        const std::string report = tk_test::read_file(printed);
        EXPECT_NE(report.find("GOOD OMENS"), std::string::npos) << report;
        EXPECT_NE(report.find("SOCIETY"), std::string::npos) << report;
    }
}

// Opening a FIFO that no program reads is refused at once and told; the
// Reports Menu goes on.
TEST(PrinterWait, AFifoNobodyReadsIsToldNotWaitedOn) {
    Library lib;
    small_catalogue(lib);
    const std::string fifo = lib.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto t = lib.start({{"TOMEKEEPER_LPT1", fifo}});
    open_reports_menu(*t);
    t->type("4");
    ASSERT_TRUE(t->wait_for("no program reads this FIFO"));
    EXPECT_TRUE(t->contains(("LPT1: " + fifo + ": no program reads this FIFO").c_str()));
    t->type(" ");
    ASSERT_TRUE(t->wait_for("Use the arrow keys to highlite the desired option", MESSAGE_ROW_0));
    leave(*t);
}

// SIGTERM, SIGHUP and SIGQUIT while a report waits end the program at once:
// on a hung command (which is ended with it) and in the middle of a long
// report whose FIFO's reader has stopped reading. The terminal comes back,
// the catalogue is free for the next run, and the report never reached its
// end.
TEST(PrinterWait, EndingSignalsWhileAReportWaitsEndTheProgramWithTheTerminalBack) {
    for (const bool fifo : {false, true}) {
        for (const int signo : {SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(fifo ? "stalled FIFO, " : "hung command, ") + strsignal(signo));
            Library lib;
            lib.add_books(1, 3000, 0);
            const std::string path = lib.path("fifo");
            int reader = -1;
            if (fifo) {
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            }
            auto t = lib.start({{"TOMEKEEPER_LPT1", fifo ? path : hung_command(lib)}});
            open_reports_menu(*t);
            t->type("1");
            ASSERT_TRUE(t->wait_for(WAITING));
            t->signal(signo);
            ASSERT_TRUE(t->wait_exit());
            EXPECT_EQ(t->exit_code(), 1);
            EXPECT_TRUE(t->cursor_visible());
            EXPECT_TRUE(t->line_mode_restored());
            EXPECT_FALSE(t->contains("Books By Title"));
            if (fifo) {
                std::string got;
                char buffer[65536];
                for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
                EXPECT_GT(got.size(), 0u);
                EXPECT_FALSE(got.ends_with(tk_test::CLOSING));
                close(reader);
            } else {
                EXPECT_FALSE(tk_test::process_running(lib.path("command.pid")));
            }
            auto again = lib.start({{"TOMEKEEPER_LPT1", "/dev/null"}});
            tk_test::exit_to_dos(*again);
        }
    }
}

}  // namespace
