// The port selection menu: where the catalogue's reports are printed.
#include "setup/help.h"
#include "setup/program.h"

namespace setup {

int choose_port(Program& p, int item) {
    const int16_t port = static_cast<int16_t>(item);
    // No screen shows the stored port: a refused store must be said.
    if (store_settings_field(
            p, p.SETUP.field(tables::catalogue_tables::SETUP_PRNPORT),
            [port](tables::RecordHandle record, tables::FieldHandle field) {
                return tables::put_short(record, field, port);
            },
            "Unable to save printer port, check database"))
        p.settings.prnport = port;
    return -1;
}

int define_port_menu(Program& p) {
    auto store = [&p](int item) { return choose_port(p, item); };
    const app::MenuItem items[] = {
        // LPT1: is mapped to the system's default printer; its help says so.
        {1, 1, "1. Use LPT1:     ", "Send all reports to LPT1:, the system's default printer", store},
        {2, 1, "2. Use LPT2:     ", "Send all reports to LPT2:", store},
        {3, 1, "3. Use LPT3:     ", "Send all reports to LPT3:", store},
        {4, 1, "4. Use LPT4:     ", "Send all reports to LPT4:", store},
        {5, 1, "5. Use LPT5:     ", "Send all reports to LPT5:", store},
        {6, 1, "6. Return to Menu", RETURN_ITEM_HELP, [](int) { return -1; }},
    };
    const app::Colours& c = p.desk.colours;
    return app::define_menu(p.desk, {6, 30, 15, 50, c.SMN_FG, c.MNU_FG_H, " Port Selection ", false}, items);
}

}  // namespace setup
