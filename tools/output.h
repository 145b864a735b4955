// Where a command's output goes: standard output, or a file the user names,
// written so that nothing is replaced there that should not be.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "spool.h"

namespace tool {

// The operand that stands for standard output (export -o, report -o,
// backup --tar) and for standard input (import).
inline constexpr const char* STANDARD_STREAM = "-";

// Writes what the spool holds to `path` once the work that made it is done:
// - "-" or "": standard output;
// - nothing there: a new file, made exclusively and never through a link,
//   with at most the permissions `new_mode` (and the umask's); removed again
//   when the writing fails or a signal interrupts it;
// - a regular file, or a symbolic link to one: written in place, so that it
//   keeps its inode, mode, owner and other links; its room is reserved
//   first, so that where the file system can tell, a full disk leaves it as
//   it was;
// - a device, FIFO or socket, or a link to one: written through; a FIFO that
//   nothing reads is reported, not waited on.
// EXIT_OK, or the failure reported naming the file and the system's reason.
int write_output(const std::string& path, OutputSpool& bytes, mode_t new_mode);

// All n bytes to the descriptor, at its position: 0, or the system's error
// (EINTR when a signal of CatchInterrupts came and stop_when_interrupted).
int write_all(int fd, const char* data, size_t n, bool stop_when_interrupted = true);

}  // namespace tool
