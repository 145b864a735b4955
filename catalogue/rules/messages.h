// Texts that more than one of the catalogue's screens, its reports and
// tkr-tool show.
#pragma once

namespace catalogue {

// A store the engine refused: a key already on file, or a file that cannot
// be written.
inline constexpr const char* UNABLE_TO_SAVE = "Unable to save record, check database";
// Under it, when a new book is refused because BOOK_CODE has handed out its
// last code.
inline constexpr const char* BOOK_CODE_AT_LIMIT = "the book code counter is at its limit";

// A lookup whose code counter has no next code (ERR_COUNTER_EXHAUSTED).
inline constexpr const char* TOO_MANY_ENTRIES = "Too many entries on file!!!";

// A printer port of the settings row that cannot be opened: the standard
// printer is used instead (choose_printer's fell_back).
inline constexpr const char* INVALID_PRINT_PORT = "Invalid Print Port, using LPT1:";

// A search by F5 that found no book or edition.
inline constexpr const char* NO_MATCHING_BOOK = "Unable to find a matching book!!";

}  // namespace catalogue
