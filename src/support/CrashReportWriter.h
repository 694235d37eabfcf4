// The text of a crash report, written with async-signal-safe calls only
// (write, read, open, process_vm_readv): no allocation, no stdio, no locks.
#pragma once

#include <signal.h>

namespace qz {

// Signal, fault address, registers (x86-64 and AArch64), bytes from the top
// of the stack and the loaded modules (/proc/self/maps). False when a write
// to fd failed.
bool WriteCrashReport(int fd, int signal, const siginfo_t *info, const void *ucontext);

}  // namespace qz
