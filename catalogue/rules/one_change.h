// Several engine calls as one change: written by one commit, or not at all.
#pragma once

#include <functional>
#include <initializer_list>

#include "tables/engine.h"

namespace catalogue {

// Runs `change` inside one begin_changes / commit_changes group. When it
// returns an error the group is abandoned: nothing of it is written and every
// table is as before; that error is returned. Otherwise the commit's result.
tables::ErrorCode all_or_nothing(const std::function<tables::ErrorCode()>& change);

// The first of the results that is not OK, else OK: for calls that are all
// made, in order, before their results are examined.
inline tables::ErrorCode first_failure(std::initializer_list<tables::ErrorCode> results) {
    for (tables::ErrorCode e : results)
        if (e != tables::OK) return e;
    return tables::OK;
}

// Runs the steps in order until one fails: its code, or 0.
template <typename... Steps>
tables::ErrorCode in_turn(Steps... steps) {
    tables::ErrorCode error = tables::OK;
    ((error = error == tables::OK ? steps() : error), ...);
    return error;
}

}  // namespace catalogue
