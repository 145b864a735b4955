// SIGINT, SIGTERM and SIGHUP caught while a command writes files that must
// not be left half made (a backup, a new output file): the work sees
// interrupted(), removes what it made and returns, and the program then ends
// by the signal, as it would have without the catch.
#pragma once

namespace tool {

// Catches the three signals for the life of the object, without SA_RESTART,
// so that a read or write that waits (a pipe nobody empties) returns EINTR.
class CatchInterrupts {
public:
    CatchInterrupts();
    ~CatchInterrupts();
    CatchInterrupts(const CatchInterrupts&) = delete;
    CatchInterrupts& operator=(const CatchInterrupts&) = delete;
};

// Whether one of the signals came while they were caught.
bool interrupted();

// Ends the program by the signal that interrupted it, with its default
// action; returns when none came.
void end_if_interrupted();

}  // namespace tool
