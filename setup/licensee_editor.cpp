// "2. Edit Licensee Name": the licensee editor. The name is edited in the
// program's buffer; only a save writes it to the settings row and the title
// line, so leaving by Esc keeps the edit for the next opening in this run.
#include <cstring>

#include "app/messages.h"
#include "screen/kit.h"
#include "setup/help.h"
#include "setup/program.h"
#include "tables/catalogue_tables.h"
#include "text/blanks.h"

namespace setup {

namespace {

namespace ct = tables::catalogue_tables;

constexpr int NAME_LENGTH = ct::LICENSEE_SIZE - 1;

// The name as saved: LICENSEE of the settings row, then the title line. A
// failed update leaves the title line showing the stored name.
void save_licensee(Program& p) {
    const char* name = p.settings.licensee;
    if (store_settings_field(
            p, p.SETUP.field(ct::SETUP_LICENSEE),
            [name](tables::RecordHandle record, tables::FieldHandle field) {
                return tables::put_alpha(record, field, name);
            },
            "Unable to save licensee name, check database"))
        app::draw_title_line(p.desk, SETUP_TITLE, name);
}

void blank_name(char* name) {
    app::blank_fill(name, NAME_LENGTH);
    text::cut_trailing_blanks(name, ct::LICENSEE_SIZE);
}

}  // namespace

int edit_licensee(Program& p) {
    const app::Colours& c = p.desk.colours;
    char* name = p.settings.licensee;

    int editor = screen::define_window(4, 2, 8, 60);
    screen::set_attribute(c.EDT_FG);
    screen::window_border(screen::DOUBLE_FRAME, c.EDT_FG);
    app::frame_title(" Licensee Name ", c.EDT_FG, true);
    screen::keep_contents();
    screen::save_beneath();
    app::show_help(p.desk, HELP_LICENSEE_EDITOR);

    bool done = false;
    while (!done) {
        screen::activate_window(editor);
        screen::field_attribute(c.DTA_FG_H);
        screen::write_at(1, 3, "Licensee Name:");
        screen::text_field(1, 19, name);
        screen::field_help("Enter the name of the person or company the program is licensed to.");
        screen::field_width(NAME_LENGTH, NAME_LENGTH);
        switch (screen::read_fields()) {
            case screen::K_ENTER:
            case screen::K_F10:
                text::cut_trailing_blanks(name, ct::LICENSEE_SIZE);
                if (name[0] == '\0') {
                    app::message_box("Unable to save without Licensee Name!!");
                } else {
                    save_licensee(p);
                    done = true;
                }
                break;
            case screen::K_F9: blank_name(name); break;
            case screen::K_ESC:
                text::cut_trailing_blanks(name, ct::LICENSEE_SIZE);
                if (name[0] == '\0') done = true;
                else blank_name(name);
                break;
            case screen::K_F5: std::strcpy(name, ct::DEFAULT_LICENSEE); break;
            default: break;
        }
    }

    screen::deactivate_window(editor);
    screen::close_window(editor);
    app::show_help(p.desk, HELP_MENU);
    return 0;
}

}  // namespace setup
