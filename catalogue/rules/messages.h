// Texts that the catalogue's screens and its reports both show.
#pragma once

namespace catalogue {

// A store the engine refused: a key already on file, or a file that cannot
// be written.
inline constexpr const char* UNABLE_TO_SAVE = "Unable to save record, check database";

}  // namespace catalogue
