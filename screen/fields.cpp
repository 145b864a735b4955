// Entry fields: definition, the edit of one field, and the read of a window's
// fields in definition order.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/kit.h"
#include "screen/kit_internal.h"

namespace screen {

namespace {

using detail::Field;
using detail::FieldKind;

std::function<void(const char*)>& help_routine() {
    static std::function<void(const char*)> routine;
    return routine;
}

Field* last_field() {
    detail::Window* w = detail::selected();
    return w && !w->fields.empty() ? &w->fields.back() : nullptr;
}

// A new field of the selected window; nullptr when none is selected.
Field* add_field(FieldKind kind, int row, int col, int length) {
    detail::Window* w = detail::selected();
    if (!w) return nullptr;
    Field& field = w->fields.emplace_back();
    field.kind = kind;
    field.row = row;
    field.col = col;
    field.attribute = w->field_attribute;
    field.length = field.width = length;
    return &field;
}

bool is_character(int key) { return key >= 32 && key < 256 && key != 127; }

// The edit of one field: its text as shown, always `length` characters, and
// the cursor position in it.
class Editor {
public:
    enum class Typed { refused, placed, last_position };

    explicit Editor(Field& field) : f(field) {}

    Field& f;
    std::string text;
    int pos = 0;
    int offset = 0;          // first character shown when the field is wider than shown
    bool full = false;       // a paste has filled the last position
    bool untouched = false;  // no key has come since the field became current

    bool input(int i) const {
        return i >= 0 && i < f.length && (i >= static_cast<int>(f.picture.size()) || f.picture[i] == '9');
    }
    int first() const { return next(-1); }
    int last() const { return prev(f.length); }
    int next(int i) const {
        for (++i; i < f.length; ++i)
            if (input(i)) return i;
        return -1;
    }
    int prev(int i) const {
        for (--i; i >= 0; --i)
            if (input(i)) return i;
        return -1;
    }
    // The last position of the run of input positions from i on, which ends
    // at a fixed character or the end of the field.
    int segment_end(int i) const {
        while (input(i + 1)) ++i;
        return i;
    }

    bool accepts(int i, int key) const {
        if (!is_character(key)) return false;
        if (i < static_cast<int>(f.picture.size())) return key >= '0' && key <= '9';
        switch (f.kind) {
            case FieldKind::text: return true;
            case FieldKind::whole: return (key >= '0' && key <= '9') || (key == '-' && i == first());
            case FieldKind::number: return (key >= '0' && key <= '9') || key == '.' || (key == '-' && i == first());
        }
        return false;
    }

    void blank() {
        text.assign(static_cast<size_t>(f.length), ' ');
        for (int i = 0; i < f.length && i < static_cast<int>(f.picture.size()); ++i)
            if (f.picture[i] != '9') text[i] = f.picture[i];
    }

    // Takes a text as the edit text: cut or blank-padded to the length, with
    // the picture's fixed characters in their places.
    void take(const char* source) {
        std::string given(source, strnlen(source, static_cast<size_t>(f.length)));
        blank();
        for (size_t i = 0; i < given.size(); ++i)
            if (input(static_cast<int>(i))) text[i] = given[i];
        keep_cursor_in_field();
    }

    void keep_cursor_in_field() {
        if (!input(pos)) pos = input(next(pos)) ? next(pos) : std::max(first(), 0);
    }

    void load() {
        int kept = pos;
        switch (f.kind) {
            case FieldKind::text: take(f.text); break;
            case FieldKind::whole: type_value(*f.whole == 0 ? "" : std::to_string(*f.whole)); break;
            case FieldKind::number: type_value(*f.number == 0 ? "" : format_number(*f.number)); break;
        }
        pos = kept;
        keep_cursor_in_field();
    }

    void store() const {
        switch (f.kind) {
            case FieldKind::text:
                std::memcpy(f.text, text.data(), text.size());
                f.text[text.size()] = '\0';
                break;
            case FieldKind::whole: {
                std::string digits = significant(false);
                long long value = std::strtoll(digits.c_str(), nullptr, 10);
                *f.whole = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
                break;
            }
            case FieldKind::number: *f.number = std::strtod(significant(true).c_str(), nullptr); break;
        }
    }

    Typed type(int key, bool inserting) {
        if (!input(pos)) return Typed::refused;
        if (!accepts(pos, key)) return jump_past(key) ? Typed::placed : Typed::refused;
        int end = segment_end(pos);
        if (inserting) {
            // Plain text lets its last character go; a number keeps its digits.
            const bool plain_text = f.kind == FieldKind::text && f.picture.empty();
            if (text[end] != ' ' && !plain_text) return Typed::refused;
            text.erase(static_cast<size_t>(end), 1);
            text.insert(static_cast<size_t>(pos), 1, ' ');
        }
        text[pos] = static_cast<char>(key);
        if (pos == last()) return Typed::last_position;
        pos = next(pos);
        return Typed::placed;
    }

    void erase_at(int i) {
        if (!input(i)) return;
        int end = segment_end(i);
        text.erase(static_cast<size_t>(i), 1);
        text.insert(static_cast<size_t>(end), 1, ' ');
    }

    void backspace() {
        int before = prev(pos);
        if (before < 0) return;
        pos = before;
        erase_at(pos);
    }

    // Past the last character typed; on the last position when that is taken.
    int end_of_text() const {
        int filled = -1;
        for (int i = first(); i >= 0; i = next(i))
            if (text[i] != ' ') filled = i;
        if (filled < 0) return std::max(first(), 0);
        return next(filled) >= 0 ? next(filled) : filled;
    }

    // Words are runs of typed characters, parted by blanks and by the
    // picture's fixed characters.
    bool starts_word(int i) const { return input(i) && text[i] != ' ' && (!input(i - 1) || text[i - 1] == ' '); }

    void word_left() {
        int i = prev(pos);
        while (i >= 0 && !starts_word(i)) i = prev(i);
        pos = i >= 0 ? i : std::max(first(), 0);
    }

    void word_right() {
        int i = next(pos);
        while (i >= 0 && !starts_word(i)) i = next(i);
        pos = i >= 0 ? i : std::max(pos, end_of_text());
    }

    // Ctrl-K: every position from the cursor on is blanked.
    void blank_to_end() {
        for (int i = input(pos) ? pos : -1; i >= 0; i = next(i)) text[i] = ' ';
    }

    // The first key in a field with a picture, when it is a digit on the
    // first position: what the field held goes, so that a loaded price or
    // number is replaced rather than overtyped digit by digit.
    void start_afresh(int key) {
        if (!f.picture.empty() && key >= '0' && key <= '9' && pos == first()) blank();
    }

    void show(bool current) {
        detail::Window* w = detail::window(handle);
        if (current) {
            if (pos < offset) offset = pos;
            if (pos >= offset + f.width) offset = pos - f.width + 1;
        } else {
            offset = 0;
        }
        if (!w) return;
        detail::put_text(*w, f.row, f.col, text.data() + offset, f.width, f.attribute);
        if (current) detail::place_cursor(*w, f.row, f.col + pos - offset);
    }

    int handle = 0;  // of the window the field belongs to

private:
    // A fixed character of the picture typed where a digit is due: the rest
    // of the digits before it stay blank and the cursor goes past it, as in
    // 12.5 typed into 999999.99.
    bool jump_past(int key) {
        int end = segment_end(pos);
        int fixed = end + 1;
        if (fixed >= static_cast<int>(f.picture.size()) || f.picture[fixed] != key) return false;
        int after = next(fixed);
        if (after < 0) return false;
        for (int i = pos; i <= end; ++i) text[i] = ' ';
        pos = after;
        return true;
    }

    // Number texts are typed into an empty edit, so that they take the
    // picture's form exactly as the same keys would.
    void type_value(const std::string& value) {
        blank();
        pos = std::max(first(), 0);
        for (char c : value)
            if (type(static_cast<unsigned char>(c), false) == Typed::last_position) break;
    }

    std::string format_number(double value) const {
        char buffer[64];
        size_t point = f.picture.find('.');
        if (point != std::string::npos) {
            int decimals =
                static_cast<int>(std::count(f.picture.begin() + static_cast<long>(point), f.picture.end(), '9'));
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        } else {
            std::snprintf(buffer, sizeof buffer, "%.10g", value);
        }
        return buffer;
    }

    // The characters that make the number: typed ones, and for a number the
    // picture's decimal point.
    std::string significant(bool with_point) const {
        std::string kept;
        for (int i = 0; i < f.length; ++i) {
            char c = text[i];
            if (c == ' ') continue;
            if (input(i) || (with_point && c == '.')) kept += c;
        }
        return kept;
    }
};

bool is_extended(int key) { return key >= 256; }

}  // namespace

void field_attribute(int attribute) {
    if (detail::Window* w = detail::selected()) w->field_attribute = attribute & 0xFF;
}

void text_field(int row, int col, char* text) {
    if (!text) return;
    if (Field* f = add_field(FieldKind::text, row, col, std::max(static_cast<int>(std::strlen(text)), 1)))
        f->text = text;
}

void long_field(int row, int col, int32_t* value) {
    if (!value) return;
    if (Field* f = add_field(FieldKind::whole, row, col, 11)) f->whole = value;
}

void number_field(int row, int col, double* value) {
    if (!value) return;
    if (Field* f = add_field(FieldKind::number, row, col, 16)) f->number = value;
}

void field_picture(const char* picture) {
    Field* f = last_field();
    if (!f || !picture || !*picture) return;
    f->picture = picture;
    f->length = f->width = static_cast<int>(f->picture.size());
}

void field_width(int length, int shown_width) {
    Field* f = last_field();
    if (!f || length < 1) return;
    f->length = length;
    f->width = shown_width < 1 ? length : std::min(shown_width, length);
}

void field_help(const char* text) {
    Field* f = last_field();
    if (!f) return;
    f->has_help = text != nullptr;
    f->help = text ? text : "";
}

void field_valid(ValidRoutine routine) {
    if (Field* f = last_field()) f->valid = std::move(routine);
}

void field_call(CallRoutine routine, int data) {
    Field* f = last_field();
    if (!f) return;
    f->call = std::move(routine);
    f->data = data;
}

void set_field_help_routine(std::function<void(const char* text)> routine) { help_routine() = std::move(routine); }

int read_fields() {
    detail::Window* w = detail::selected();
    if (!w) return K_ESC;
    const int handle = w->handle;
    // The fields are the read's own from here: routines may define others.
    std::vector<Field> fields = std::move(w->fields);
    w->fields.clear();
    if (fields.empty()) return K_ENTER;

    std::vector<Editor> editors;
    editors.reserve(fields.size());
    for (Field& f : fields) {
        editors.emplace_back(f);
        editors.back().handle = handle;
        editors.back().load();
        editors.back().show(false);
    }

    const detail::CursorState cursor = detail::save_cursor();
    const int count = static_cast<int>(editors.size());
    std::vector<char> handed;  // the edit text as a call routine sees it
    bool entered = true;
    int current = 0;
    int result = 0;
    for (;;) {
        Editor& e = editors[current];
        if (entered) {
            entered = false;
            e.full = false;
            e.untouched = true;
            e.pos = std::max(e.first(), 0);
            e.offset = 0;
            if (help_routine()) help_routine()(e.f.has_help ? e.f.help.c_str() : nullptr);
        }
        e.show(true);

        int key = 0;
        while (e.f.call) {
            handed.assign(static_cast<size_t>(std::max(e.f.length, 255) + 1), '\0');
            std::memcpy(handed.data(), e.text.data(), e.text.size());
            int answer = e.f.call(current + 1, handed.data(), e.f.data);
            e.take(handed.data());
            e.show(true);
            if (answer != -1) {
                key = answer;
                break;
            }
        }
        if (key == 0) key = read_key();
        // Insert changes the mode, not the field: a digit after it still starts afresh.
        if (key == K_INSERT) {
            detail::set_typing_inserts(!detail::typing_inserts());
            continue;
        }
        if (e.untouched) e.start_afresh(is_pasted(key) ? pasted_character(key) : key);
        e.untouched = false;
        const bool inserting = detail::typing_inserts();

        if (is_pasted(key)) {
            // Up to the field's length: a paste that fills it stays there.
            if (!e.full) e.full = e.type(pasted_character(key), inserting) == Editor::Typed::last_position;
            continue;
        }
        e.full = false;
        if (is_character(key)) {
            Editor::Typed typed = e.type(key, inserting);
            if (typed == Editor::Typed::refused) detail::refuse();
            if (typed != Editor::Typed::last_position) continue;
            key = K_ENTER;
        }
        switch (key) {
            case K_LEFT:
                if (e.prev(e.pos) >= 0) e.pos = e.prev(e.pos);
                continue;
            case K_RIGHT:
                if (e.next(e.pos) >= 0) e.pos = e.next(e.pos);
                continue;
            case K_CTRL_LEFT: e.word_left(); continue;
            case K_CTRL_RIGHT: e.word_right(); continue;
            case K_HOME: e.pos = std::max(e.first(), 0); continue;
            case K_END: e.pos = e.end_of_text(); continue;
            case K_BACKSPACE: e.backspace(); continue;
            case K_DELETE: e.erase_at(e.pos); continue;
            case K_CTRL_K: e.blank_to_end(); continue;
            case K_CTRL_U:
                e.blank();
                e.pos = std::max(e.first(), 0);
                continue;
            default: break;
        }

        const bool forward = key == K_ENTER || key == K_TAB || key == K_DOWN;
        const bool backward = key == K_UP || key == K_SHIFT_TAB;
        const bool ending =
            key == K_ESC || key == K_CTRL_Q || key == K_CTRL_W || (is_extended(key) && !forward && !backward);
        if (!forward && !backward && !ending) continue;
        if (backward && current == 0) continue;

        e.store();
        int refused = 0;
        if (key != K_ESC && key != K_CTRL_Q && e.f.valid) refused = e.f.valid(current + 1);
        // The routine may have changed the variable, as a capitalising one does.
        e.load();
        if (refused != 0) continue;
        e.show(false);
        if (ending || (forward && current == count - 1)) {
            result = key;
            break;
        }
        current += forward ? 1 : -1;
        entered = true;
    }
    detail::restore_cursor(cursor);
    return result;
}

}  // namespace screen
