// Text in the code page a Paradox table names in its header (tables of
// version 4.x and later carry one; older ones are code page 437), as
// UTF-8: the DOS code pages 437, 737, 775, 850, 852, 855, 857, 860 to 863,
// 865, 866 and 869, the Windows ones 874 and 1250 to 1258, and Roman-8 as
// 1051 (the number registries of code pages give it; tables name it only by
// their sort order).
#pragma once

#include <string>
#include <string_view>

namespace text {

// Whether code_page_to_utf8 knows the code page.
bool known_code_page(int code_page);

// The text as UTF-8, the lower half as it is (as text_to_utf8 reads code
// page 437); a byte the code page has no character for gives U+FFFD, and
// a code page it does not know is read as 437.
std::string code_page_to_utf8(std::string_view bytes, int code_page);

}  // namespace text
