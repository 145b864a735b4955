#include "catalogue/entry_keys.h"

#include "app/messages.h"

namespace catalogue {

bool page_through(tables::TableHandle table, bool loaded, bool up) {
    tables::ErrorCode e;
    if (up)
        e = loaded ? tables::previous_record(table) : tables::last_record(table);
    else
        e = loaded ? tables::next_record(table) : tables::first_record(table);
    if (e == tables::OK) return true;
    if (up)
        app::first_record_message();
    else
        app::last_record_message();
    return false;
}

bool delete_loaded(const char* question, const char* nothing_loaded, bool loaded,
                   const std::function<tables::ErrorCode()>& erase) {
    if (!app::confirm_delete(question)) return false;
    if (!loaded) {
        app::message_box(nothing_loaded);
        return false;
    }
    if (erase() != tables::OK) {
        app::message_box("Unable to save record, check database");
        return false;
    }
    return true;
}

}  // namespace catalogue
