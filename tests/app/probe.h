// The app probe (tests/app/probe) run in the pseudo-terminal.
#pragma once

#include <string>
#include <vector>

#include "harness/terminal.h"

namespace app_test {

inline harness::Terminal probe(std::vector<std::string> args) {
    harness::Options options;
    options.args = std::move(args);
    return harness::Terminal(TK_BIN "/app_probe", std::move(options));
}

// The screen's cells as code page 437 bytes.
inline std::string cp437_at(harness::Terminal& t, int row, int col, int length) {
    std::string out;
    for (int c = col; c < col + length; ++c) out += static_cast<char>(t.cell(row, c).cp437);
    return out;
}

inline bool blank(harness::Terminal& t, int row, int col, int length) {
    return cp437_at(t, row, col, length) == std::string(static_cast<size_t>(length), ' ');
}

}  // namespace app_test
