// The cover price as the catalogue keeps it: text in the form of the picture
// "999999.99", up to six digits of whole units right-aligned, a point, two
// digits of cents. Screen-free: the edition screen and the tools share it.
#pragma once

namespace catalogue {

inline constexpr int PRICE_LENGTH = 9;  // "999999.99"

// In place, on a text as the edit of the picture leaves it, or as typed
// elsewhere: the digits before the point are right-aligned in six places, the
// digits after it fill the two decimals from the left and the rest are zeros
// ("12    .5 " and "12.5" both become "    12.50"; ".5" becomes "     0.50").
// Blanks are ignored; a text with no digit becomes empty. The buffer holds at
// least PRICE_LENGTH + 1 bytes. False, with the text unchanged, when it is no
// such price: another character, a second point, more than six digits before
// the point or more than two after it.
bool normalise_price(char* text);

}  // namespace catalogue
