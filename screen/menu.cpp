// Bar menus: items of the selected window, a highlight bar, hot keys.
#include <cctype>
#include <cstring>

#include "screen/kit.h"
#include "screen/kit_internal.h"

namespace screen {

namespace {

void draw_item(detail::Window& w, int index, bool highlighted) {
    const detail::MenuItem& item = w.items[index];
    detail::put_text(w, item.row, item.col, item.text.data(), static_cast<int>(item.text.size()),
                     highlighted ? w.highlight_attribute : w.item_attribute);
}

int fold(int key) { return key < 128 ? std::toupper(key) : key; }

int hot_item(const detail::Window& w, int key) {
    if (key <= 0 || key >= 256) return -1;
    for (size_t i = 0; i < w.items.size(); ++i) {
        const std::string& text = w.items[i].text;
        if (!text.empty() && fold(static_cast<unsigned char>(text[0])) == fold(key)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void menu_colours(int item_attribute, int highlight_attribute) {
    detail::Window* w = detail::selected();
    if (!w) return;
    w->item_attribute = item_attribute & 0xFF;
    w->highlight_attribute = highlight_attribute & 0xFF;
}

void menu_item(int row, int col, const char* text) {
    detail::Window* w = detail::selected();
    if (!w || !text) return;
    w->items.push_back({row, col, text, nullptr, nullptr});
    if (w->shown) draw_item(*w, static_cast<int>(w->items.size()) - 1, false);
}

void item_action(ItemRoutine routine) {
    detail::Window* w = detail::selected();
    if (w && !w->items.empty()) w->items.back().action = std::move(routine);
}

void item_reaction(ItemRoutine routine) {
    detail::Window* w = detail::selected();
    if (w && !w->items.empty()) w->items.back().reaction = std::move(routine);
}

int run_menu(int handle) {
    detail::Window* w = detail::window(handle);
    if (!w) return K_ESC;
    int previous = select_window(-1);
    activate_window(handle);
    for (size_t i = 0; i < w->items.size(); ++i) draw_item(*w, static_cast<int>(i), false);

    const int count = static_cast<int>(w->items.size());
    int current = 0;
    int pending = 0;  // a key handed on by an action
    int result = 0;
    while (result == 0) {
        // An action may have covered the menu or selected another window.
        activate_window(handle);
        int key = pending;
        pending = 0;
        if (count > 0) {
            draw_item(*w, current, true);
            // Copied: the routine may define further items of this window.
            ItemRoutine reaction = w->items[current].reaction;
            int reacted = reaction ? reaction(current + 1) : 0;
            if (reacted < 0) {
                result = reacted;
                break;
            }
            if (key == 0) key = reacted;
        }
        if (key == 0) key = read_key();

        if (key == K_ESC || key == K_CTRL_C) {
            result = key;
            break;
        }
        if (count == 0) continue;
        int next = current;
        bool chosen = false;
        if (key == K_UP) next = (current + count - 1) % count;
        else if (key == K_DOWN) next = (current + 1) % count;
        else if (key == K_HOME) next = 0;
        else if (key == K_END) next = count - 1;
        else if (key == K_ENTER) chosen = true;
        else if (int hot = hot_item(*w, key); hot >= 0) {
            next = hot;
            chosen = true;
        }
        if (next != current) {
            draw_item(*w, current, false);
            current = next;
            draw_item(*w, current, true);
        }
        if (!chosen) continue;
        ItemRoutine action = w->items[current].action;
        int acted = action ? action(current + 1) : 0;
        w = detail::window(handle);
        if (!w) return acted < 0 ? acted : K_ESC;
        if (acted < 0) result = acted;
        else pending = acted;
    }
    deactivate_window(handle);
    if (previous != handle) select_window(previous);
    return result;
}

}  // namespace screen
