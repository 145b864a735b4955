#include "catalogue/lookup_field.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/desktop.h"
#include "app/messages.h"
#include "catalogue/pick_list.h"
#include "catalogue/rules/messages.h"
#include "catalogue/rules/text_rules.h"
#include "text/blanks.h"

namespace catalogue {
namespace {

constexpr int NAME_ATTRIBUTE = 0x78;  // the label and the text in the question box

void write_in(int row, int col, const char* text, int attribute) {
    screen::set_attribute(attribute);
    screen::write_at(row, col, text);
}

}  // namespace

int ask_add_lookup(const char* label, const char* text) {
    screen::drop_typed_ahead();
    const int previous = screen::select_window(-1);
    const int box = screen::define_window(9, 10, 16, 70);
    screen::set_attribute(app::MESSAGE_BOX_ATTRIBUTE);
    screen::window_border(screen::SINGLE_FRAME, app::MESSAGE_BOX_ATTRIBUTE);
    screen::save_beneath();
    screen::activate_window(box);

    const int label_length = static_cast<int>(std::strlen(label));
    const int text_length = static_cast<int>(std::strlen(text));
    write_in(1, 2, "The requested", app::MESSAGE_BOX_ATTRIBUTE);
    write_in(1, 16, label, NAME_ATTRIBUTE);
    write_in(1, label_length + 17, "could not be found.", app::MESSAGE_BOX_ATTRIBUTE);
    write_in(2, 2, "Should", app::MESSAGE_BOX_ATTRIBUTE);
    write_in(2, 9, text, NAME_ATTRIBUTE);
    write_in(2, text_length + 10, "be added to the lookup", app::MESSAGE_BOX_ATTRIBUTE);
    write_in(3, 2, "database? (Answer Y or N)", app::MESSAGE_BOX_ATTRIBUTE);
    screen::set_cursor(3, 29);
    app::beep();

    const int answer = app::read_yes_no();
    screen::deactivate_window(box);
    screen::close_window(box);
    screen::select_window(previous);
    return answer;
}

int check_lookup_entry(Program& program, const LookupTable& lookup, char* text, int32_t* code) {
    text::cut_trailing_blanks(text, lookup.width + 1);
    if (text[0] == '\0') return 0;
    // A record whose code has no entry is loaded with this text; passing
    // through the field must not offer to add an entry of that name.
    if (std::strcmp(text, LOOKUP_NOT_ON_FILE) == 0) return 0;
    capitalise_words(text, false);
    const LookupHandles handles = lookup_handles(lookup);
    if (find_lookup_entry(handles, text, code) == tables::OK) return 0;
    if (!ask_add_lookup(lookup.label, text)) return -1;
    const CodeCounter counter{program.SETUP.table, program.SETUP.record, lookup.counter};
    const tables::ErrorCode added = add_lookup_entry(handles, counter, text, code);
    if (added != tables::OK) {
        if (added == ERR_COUNTER_EXHAUSTED) app::message_box(TOO_MANY_ENTRIES);
        else app::refusal_box(UNABLE_TO_SAVE);
        return -1;
    }
    return 0;
}

int lookup_field_call(Program& program, int /*field*/, char* edit_text, int kind) {
    const int key = screen::read_key();
    if (key != screen::K_F1 && key != screen::K_CTRL_L) return key;
    // The pick list empties the edit text for its search; Esc brings it back.
    const std::size_t size = std::strlen(edit_text) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
    if (!copy) {
        app::message_box("Out of memory for lookup!!!");
        return -1;
    }
    std::memcpy(copy.get(), edit_text, size);
    const LookupTable& lookup = program.lookups[kind];
    if (pick_lookup(program.desk.colours, edit_text, lookup) == screen::K_ENTER) return screen::K_ENTER;
    std::memcpy(edit_text, copy.get(), size);
    return -1;
}

int check_category(Program& program, char* text, int32_t* code) {
    return check_lookup_entry(program, program.lookups[KIND_CATEGORY], text, code);
}
int check_publisher(Program& program, char* text, int32_t* code) {
    return check_lookup_entry(program, program.lookups[KIND_PUBLISHER], text, code);
}
int check_cover_type(Program& program, char* text, int32_t* code) {
    return check_lookup_entry(program, program.lookups[KIND_COVER_TYPE], text, code);
}
int check_location(Program& program, char* text, int32_t* code) {
    return check_lookup_entry(program, program.lookups[KIND_LOCATION], text, code);
}

void attach_lookup_routines(Program& program, int kind, char* text, int32_t* code) {
    using Check = int (*)(Program&, char*, int32_t*);
    static constexpr Check CHECKS[LOOKUP_KIND_COUNT] = {check_category, check_publisher, check_cover_type,
                                                        check_location};
    const Check check = CHECKS[kind];
    screen::field_call(
        [&program](int field, char* edit_text, int data) { return lookup_field_call(program, field, edit_text, data); },
        kind);
    screen::field_valid([&program, check, text, code](int) { return check(program, text, code); });
}

}  // namespace catalogue
