/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte written to a self-pipe, so waiting code can notice
 * a stop without doing work inside the signal handler. InstallStopHandler creates the pipe once
 * and installs the handler. WaitForStop then polls the pipe's read end together with an optional
 * caller descriptor. BlockStopSignals and RestoreSignalMask bracket the start of other threads,
 * which inherit the calling thread's mask.
 */
#include "StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <initializer_list>

namespace qzctl {
namespace {

// Holds the read end and the write end, both -1 until InstallStopHandler has made the pipe.
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  // write may change errno, so it is restored for whatever code the signal interrupted.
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

void BlockStopSignals(sigset_t &previous) {
  sigset_t set;
  StopSignalSet(set);
  pthread_sigmask(SIG_BLOCK, &set, &previous);
}

void RestoreSignalMask(const sigset_t &previous) { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

bool InstallStopHandler() {
  // A second call keeps the existing pipe and handler.
  if (g_stopPipe[0] >= 0) return true;
  if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  return true;
}

WaitResult WaitForStop(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      // The remaining time is recomputed from the steady clock on each pass, so EINTR retries and
      // empty polls never stretch the overall deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return WaitResult::TimedOut;
      wait = static_cast<int>(left);
    }
    pollfd fds[2] = {{g_stopPipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    const int ready = poll(fds, fd >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitResult::Failed;
    if (ready == 0) continue;  // the deadline check above ends the wait
    if (fds[0].revents & POLLIN) return WaitResult::Stopped;
    if (fd >= 0 && fds[1].revents) return WaitResult::Readable;
    if (fds[0].revents) return WaitResult::Failed;
  }
}

}  // namespace qzctl
