/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte on a non-blocking pipe, which WaitForStop polls.
 * The same wait can also watch a Wakeup pipe and a deadline. InstallStopHandler must run before
 * WaitForStop can report Stopped. Until then the stop pipe's read end is -1, and poll skips a
 * negative descriptor. StopSignalsBlocked masks the signals in the calling thread, so threads
 * started while it lives inherit the mask.
 */
#include "platform/StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <initializer_list>

namespace qz {
namespace {

// This holds the read and write ends of the stop pipe, and stays -1 until InstallStopHandler
// succeeds.
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  // The handler can interrupt code that is about to read errno, and the write may change it.
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: a full pipe already says "stop".
  [[maybe_unused]] ssize_t ignored = write(g_stopPipe[1], &byte, 1);
  errno = saved;
}

void StopSignalSet(sigset_t &set) {
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
}

}  // namespace

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t set;
  StopSignalSet(set);
  pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

StopSignalsBlocked::~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

bool InstallStopHandler() {
  // A second call reuses the pipe and handlers already set up.
  if (g_stopPipe[0] >= 0) return true;
  if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes interrupted blocking calls elsewhere instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  return true;
}

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

std::unique_ptr<Wakeup> Wakeup::Create() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  return std::unique_ptr<Wakeup>(new Wakeup(fds[0], fds[1]));
}

Wakeup::~Wakeup() {
  close(static_cast<int>(m_waitOn));
  close(static_cast<int>(m_signalOn));
}

void Wakeup::Signal() {
  const char byte = 1;
  // A full pipe wakes the waiter already.
  [[maybe_unused]] ssize_t ignored = write(static_cast<int>(m_signalOn), &byte, 1);
}

void Wakeup::Clear() {
  char bytes[64];
  // The read end is non-blocking, so the loop ends with EAGAIN once all pending bytes are
  // consumed.
  while (read(static_cast<int>(m_waitOn), bytes, sizeof bytes) > 0) {
  }
}

StopWait WaitForStop(Wakeup *wakeup, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // With a negative timeout the deadline is computed but never used.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return StopWait::TimedOut;
      // The remaining time is recomputed on each pass. For timeoutMs 250, after an EINTR at 100 ms
      // the next poll waits 150 ms.
      wait = static_cast<int>(left);
    }
    pollfd fds[2] = {{g_stopPipe[0], POLLIN, 0},
                     {wakeup ? static_cast<int>(wakeup->m_waitOn) : -1, POLLIN, 0}};
    const int ready = poll(fds, wakeup ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return StopWait::Failed;
    if (ready == 0) continue;  // the deadline check above ends the wait
    // Stop is checked before the wakeup, so when both are ready the result is Stopped.
    if (fds[0].revents & POLLIN) return StopWait::Stopped;
    if (wakeup && fds[1].revents) return StopWait::Woken;
    // POLLERR, POLLHUP or POLLNVAL on the stop pipe, with no data, ends the wait as Failed.
    if (fds[0].revents) return StopWait::Failed;
  }
}

}  // namespace qz
