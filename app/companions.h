// The programs that stand beside the running one, as the user runs them on
// this system: the setup program and tkr-tool. Installed, they are tkr-setup
// and tkr-tool beside TKR; in the build they are bin/install and
// bin/tkr-tool, and a bare "install" would run the system's install(1). Where
// they are is read from the running program's own file (/proc/self/exe).
#pragma once

#include <string>

namespace app {

// The setup program: "tkr-setup" when the shell's PATH finds the one beside
// this program, else its full path (the build's install is always given by
// its path). Beside a program that has neither, the installed name.
std::string setup_program_command();

// tkr-tool, by the same rule.
std::string tool_command();

// The line that follows "Unable to find file, run INSTALL": what makes the
// catalogue's tables in the current directory, with both commands as above.
std::string install_hint();

}  // namespace app
