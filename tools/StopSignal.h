// Ending the long-running commands (watch, lock --hold) on SIGINT, SIGTERM
// or SIGHUP. The library's threads must never take these signals: main blocks
// them before the session starts its threads (which inherit the mask) and
// unblocks them afterwards in the main thread alone.
#pragma once

#include <signal.h>

namespace qzctl {

void BlockStopSignals(sigset_t &previous);
void RestoreSignalMask(const sigset_t &previous);

// Routes the stop signals to a pipe that StopRequested() and WaitForStop()
// read; false when the pipe cannot be made.
bool InstallStopHandler();

enum class WaitResult { Stopped, Readable, TimedOut, Failed };

// Waits until a stop signal arrives, fd (when not negative) becomes readable,
// or timeoutMs passes (negative: no limit).
WaitResult WaitForStop(int fd, int timeoutMs);

}  // namespace qzctl
