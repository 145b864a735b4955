// Eight colour settings that differ from each other, unlike the built-in ones
// (MNU_FG and PR_WIN_CLR are both 0x1F, EDT_FG and PR_WIN_HLP both 0x1E), so
// that a screen test can tell which setting coloured what.
#pragma once

#include <cstdint>

namespace tk_test {

enum DistinctColour : int16_t {
    MNU_FG = 0x17,
    SMN_FG = 0x27,
    MNU_FG_H = 0x4E,
    EDT_FG = 0x5F,
    DTA_FG_H = 0x6E,
    PR_WIN_CLR = 0x71,
    PR_WIN_HLP = 0x12,
    PR_WIN_EXP = 0x34,
};

// In the settings row's order, MNU_FG .. PR_WIN_EXP.
inline constexpr int16_t DISTINCT_COLOURS[8] = {MNU_FG,   SMN_FG,     MNU_FG_H,   EDT_FG,
                                                DTA_FG_H, PR_WIN_CLR, PR_WIN_HLP, PR_WIN_EXP};

}  // namespace tk_test
