// Ending a long-running command on request: SIGINT, SIGTERM or SIGHUP on
// Linux; Ctrl-C, Ctrl-Break or closing the console on Windows. On Linux the
// library's threads must never take these signals, so the main thread blocks
// them while the session starts its threads (which inherit the mask).
#pragma once

#include <cstdint>
#include <memory>

#ifndef _WIN32
#include <signal.h>
#endif

namespace qz {

// Blocks the stop signals in this thread while it lives; nothing on Windows,
// where a console handler runs on a thread of its own.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked &) = delete;
  StopSignalsBlocked &operator=(const StopSignalsBlocked &) = delete;

 private:
#ifndef _WIN32
  sigset_t m_previous;
#endif
};

// Routes the stop signals to WaitForStop; false when that cannot be set up.
bool InstallStopHandler();

// A write to a closed pipe gives a write error, not a silent death.
void IgnoreBrokenPipe();

enum class StopWait { Stopped, Woken, TimedOut, Failed };
class Wakeup;

// Waits until a stop signal arrives, wakeup (when not null) is signalled, or
// timeoutMs passes (negative: no limit).
StopWait WaitForStop(Wakeup *wakeup, int timeoutMs);

// Wakes WaitForStop from another thread: a pipe on Linux, an event on Windows.
class Wakeup {
 public:
  // Null when the system has no pipe or event to give.
  static std::unique_ptr<Wakeup> Create();
  ~Wakeup();
  Wakeup(const Wakeup &) = delete;
  Wakeup &operator=(const Wakeup &) = delete;

  // Never waits; safe from any thread. Signals given before a wait wake it once.
  void Signal();
  // Takes back the signals given so far; call it before reading what they announced.
  void Clear();

 private:
  friend StopWait WaitForStop(Wakeup *wakeup, int timeoutMs);
  Wakeup(intptr_t waitOn, intptr_t signalOn) : m_waitOn(waitOn), m_signalOn(signalOn) {}
  intptr_t m_waitOn;    // the pipe's read end, or the event handle
  intptr_t m_signalOn;  // the pipe's write end, or the event handle
};

}  // namespace qz
