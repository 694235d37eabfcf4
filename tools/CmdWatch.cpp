// `watch`: prints object-change notifications until stopped.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>

#include "Commands.h"
#include "Output.h"
#include "StopSignal.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

struct Notification {
  uint32_t action;
  uint32_t siteId;
  uint32_t table;
  uint32_t id;
};

// The handler runs on the session's reading thread and must not wait: it
// writes the event into a non-blocking pipe that the main thread reads.
// Whole events are written at once (far below PIPE_BUF), so they never mix.
struct EventPipe {
  int readEnd = -1;
  int writeEnd = -1;
  std::atomic<uint32_t> dropped{0};
};

void OnNotification(void *userData, uint32_t action, uint32_t siteId, uint32_t table, uint32_t id) {
  auto *events = static_cast<EventPipe *>(userData);
  const Notification event{action, siteId, table, id};
  if (write(events->writeEnd, &event, sizeof event) != static_cast<ssize_t>(sizeof event))
    events->dropped.fetch_add(1, std::memory_order_relaxed);
}

void PrintEvent(const CommandContext &context, const Notification &event) {
  ResultDocument result;
  result.AddUInt32("Action", event.action);
  result.AddUInt32("SiteID", event.siteId);
  result.AddUInt32("Table", event.table);
  result.AddUInt32("ID", event.id);
  PrintDocument(result.Text(), context.output);
  std::cout.flush();
}

int Watch(CommandContext &context) {
  uint32_t wanted = 0, seconds = 0;
  if (!context.OptionNumber("count", 0, wanted) || !context.OptionNumber("timeout", 0, seconds))
    return kExitUsage;
  if (seconds > 24u * 3600u) {
    std::cerr << "qzsettctl watch: --timeout is limited to a day\n";
    return kExitUsage;
  }
  // Never closed: the reading thread may still hold the pointer until the
  // session is gone, and the process ends right after that.
  static EventPipe events;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr << "qzsettctl watch: cannot make a pipe\n";
    return kExitFailed;
  }
  events.readEnd = fds[0];
  events.writeEnd = fds[1];
  Sett_SetNotifyHandler(context.session, OnNotification, &events);
  std::cerr << "qzsettctl: watching for changes; stop with Ctrl-C or SIGTERM" << std::endl;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint32_t seen = 0;
  int result = kExitOk;
  bool running = true;
  while (running && (wanted == 0 || seen < wanted)) {
    // The time-out bounds the whole watch, not each wait.
    int timeoutMs = -1;
    if (seconds) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    switch (WaitForStop(events.readEnd, timeoutMs)) {
      case WaitResult::Stopped:
        running = false;
        break;
      case WaitResult::TimedOut:
        if (wanted) {
          std::cerr << "qzsettctl watch: timed out after " << seen << " of " << wanted << " notifications\n";
          result = kExitFailed;
        }
        running = false;
        break;
      case WaitResult::Failed:
        std::cerr << "qzsettctl watch: waiting failed\n";
        result = kExitFailed;
        running = false;
        break;
      case WaitResult::Readable: {
        Notification batch[64];
        const ssize_t n = read(events.readEnd, batch, sizeof batch);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        if (n <= 0) {
          running = false;
          result = kExitFailed;
          break;
        }
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(Notification); ++i) {
          PrintEvent(context, batch[i]);
          if (wanted && ++seen >= wanted) break;
          if (!wanted) ++seen;
        }
        break;
      }
    }
  }
  Sett_SetNotifyHandler(context.session, nullptr, nullptr);
  if (const uint32_t dropped = events.dropped.load())
    std::cerr << "qzsettctl watch: " << dropped << " notifications were dropped\n";
  return result;
}

}  // namespace

void AddWatchCommands(std::vector<CommandDef> &table) {
  table.push_back({"watch", "", "print object-change notifications until stopped (Sett_SetNotifyHandler)",
                   "Prints Action, SiteID, Table and ID of each change that another session\n"
                   "makes. Ends on SIGINT, SIGTERM or SIGHUP, after --count notifications, or\n"
                   "after --timeout seconds (a failure when --count was not reached).",
                   {{"count", true, "--count N             stop after N notifications"},
                    {"timeout", true, "--timeout SECONDS     stop after this long"}},
                   0, 0, true, true, Watch});
}

}  // namespace qzctl
