/*
 * Turns console control events into a manual-reset stop event that WaitForStop waits on, together
 * with an optional Wakeup event. InstallStopHandler must run first, or WaitForStop has no stop
 * event to report. Here Wakeup uses one event handle for both signalling and waiting, and
 * StopSignalsBlocked does nothing.
 */
#include "platform/StopSignal.h"

#include <windows.h>

namespace qz {
namespace {

HANDLE g_stopEvent = nullptr;

// Runs on a system-created thread. TRUE marks the event handled, and FALSE lets the next handler
// in the chain see it.
BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      SetEvent(g_stopEvent);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

StopSignalsBlocked::StopSignalsBlocked() = default;
StopSignalsBlocked::~StopSignalsBlocked() = default;

bool InstallStopHandler() {
  if (g_stopEvent) return true;
  // Manual-reset and never reset, so once set, every later wait reports Stopped.
  g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_stopEvent) return false;
  return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

// A write to a closed pipe fails with an error already.
void IgnoreBrokenPipe() {}

std::unique_ptr<Wakeup> Wakeup::Create() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return nullptr;
  const auto handle = reinterpret_cast<intptr_t>(event);
  // Both ends share one handle, and the destructor closes it once.
  return std::unique_ptr<Wakeup>(new Wakeup(handle, handle));
}

Wakeup::~Wakeup() { CloseHandle(reinterpret_cast<HANDLE>(m_waitOn)); }

void Wakeup::Signal() { SetEvent(reinterpret_cast<HANDLE>(m_signalOn)); }

void Wakeup::Clear() { ResetEvent(reinterpret_cast<HANDLE>(m_waitOn)); }

StopWait WaitForStop(Wakeup *wakeup, int timeoutMs) {
  HANDLE handles[2];
  DWORD count = 0;
  // The stop event, when present, sits at index 0, so it wins when both events are set.
  if (g_stopEvent) handles[count++] = g_stopEvent;
  const DWORD wakeupIndex = count;
  if (wakeup) handles[count++] = reinterpret_cast<HANDLE>(wakeup->m_waitOn);
  const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (count == 0) {
    // With neither event there is nothing to wait on; a negative timeout sleeps forever.
    Sleep(wait);
    return StopWait::TimedOut;
  }
  const DWORD ready = WaitForMultipleObjects(count, handles, FALSE, wait);
  if (ready == WAIT_TIMEOUT) return StopWait::TimedOut;
  // WAIT_FAILED and abandoned-wait results land here.
  if (ready >= WAIT_OBJECT_0 + count) return StopWait::Failed;
  if (g_stopEvent && ready == WAIT_OBJECT_0) return StopWait::Stopped;
  if (wakeup && ready == WAIT_OBJECT_0 + wakeupIndex) return StopWait::Woken;
  return StopWait::Failed;
}

}  // namespace qz
