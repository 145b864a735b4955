// Several engine calls as one change: written by one commit, or not at all.
#pragma once

#include <functional>

#include "tables/engine.h"

namespace catalogue {

// Runs `change` inside one begin_changes / commit_changes group. When it
// returns an error the group is abandoned: nothing of it is written and every
// table is as before; that error is returned. Otherwise the commit's result.
tables::ErrorCode all_or_nothing(const std::function<tables::ErrorCode()>& change);

// Runs the steps in order until one fails: its code, or 0.
template <typename... Steps>
tables::ErrorCode in_turn(Steps... steps) {
    tables::ErrorCode error = tables::OK;
    ((error = error == tables::OK ? steps() : error), ...);
    return error;
}

}  // namespace catalogue
