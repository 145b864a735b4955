// "1. Install Data Files": the installation steps with their progress shown
// as help lines in the message window.
#include "app/messages.h"
#include "setup/program.h"

namespace setup {

int install_data_files(Program& p) {
    // The steps end with help code 0, which brings back the menu's help lines.
    tables::installation::InstallResult result =
        tables::installation::install_data_files([&p](int help_code) { app::show_help(p.desk, help_code); });
    if (result.code != tables::OK) app::fatal_error(p.desk, result.label.c_str(), result.code, result.detail);
    return 0;
}

}  // namespace setup
