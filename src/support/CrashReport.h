// Crash reports: a handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT
// (on Windows an unhandled-exception filter writing a minidump, see
// win/CrashReport.cpp) writes a report to the dump path, starts the support
// tool "Orvalink" with that path, and hands the crash on to whatever handled
// it before, so the host's own crash handling still runs.
#pragma once

namespace qz {

constexpr const char *kSupportToolName = "Orvalink";

// Installs the handler the first time (thread-safe; later calls do not
// reinstall it) and gives the calling thread an alternate signal stack, so
// a stack overflow can still be reported. Call on every prepared thread.
void InstallCrashHandler();

// Starts "Orvalink" found through PATH with the dump path as its only
// argument; does not wait for it. Async-signal-safe once the handler is
// installed. True when the program was started.
bool StartSupportTool(const char *dumpPath);

}  // namespace qz
