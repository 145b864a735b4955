// Texts that the catalogue's screens and its reports both show.
#pragma once

namespace catalogue {

// A store the engine refused: a key already on file, or a file that cannot
// be written.
inline constexpr const char* UNABLE_TO_SAVE = "Unable to save record, check database";
// Under it, when a new book is refused because BOOK_CODE has handed out its
// last code.
inline constexpr const char* BOOK_CODE_AT_LIMIT = "the book code counter is at its limit";

}  // namespace catalogue
