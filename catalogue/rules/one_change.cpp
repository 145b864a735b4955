#include "catalogue/rules/one_change.h"

namespace catalogue {

tables::ErrorCode all_or_nothing(const std::function<tables::ErrorCode()>& change) {
    tables::ErrorCode error = tables::begin_changes();
    if (error != tables::OK) return error;
    error = change();
    if (error != tables::OK) {
        // The failure to report is the change's; an engine that cannot
        // abandon the group refuses every later call as well.
        tables::unexamined(tables::abandon_changes());
        return error;
    }
    return tables::commit_changes();
}

}  // namespace catalogue
