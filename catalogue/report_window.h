// TKR's report window and the menu action that prints a report in it: the
// window shows the report's progress messages and bar while its writer
// prints to the printer stream.
#pragma once

#include "catalogue/program.h"
#include "catalogue/reports/report.h"

namespace catalogue {

// The action of a Reports Menu item. Opens the report window, runs the
// report to the printer, removes the window and puts the menu help lines
// back; returns 0, so that the menu stays. A destination that cannot take the
// report is told in a message box after it. While the report waits for its
// destination, Esc cancels it (the box then says so). An ending signal ends
// the program at the next row the report reads, or at once while it waits. A report that stops on an engine
// error shows its message, when it has one, and ends the program through
// fatal_error; so does a lookup table that cannot be opened once more on its
// LKP_CODE index for the report.
int print_report(Program& program, const ReportDefinition& report);

}  // namespace catalogue
