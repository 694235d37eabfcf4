// `watch`: prints object-change notifications until stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <vector>

#include "Commands.h"
#include "Output.h"
#include "XmlForm.h"
#include "platform/StopSignal.h"

namespace qzctl {
namespace {

// One handler call's four arguments, copied so the main thread can print them after the reading
// thread has returned.
struct Notification {
  uint32_t action;
  uint32_t siteId;
  uint32_t table;
  uint32_t id;
};

// The handler runs on the session's reading thread and must not wait on the
// output: it queues the event (the lock is held only to append or to swap the
// queue) and wakes the main thread, which prints.
struct EventQueue {
  static constexpr size_t kLimit = 4096;  // a main thread that far behind drops events
  std::mutex lock;
  std::vector<Notification> pending;
  std::unique_ptr<qz::Wakeup> wakeup;
  // Counts events turned away while the queue held kLimit entries; it is reported once, after the
  // watch ends.
  std::atomic<uint32_t> dropped{0};
};

void OnNotification(void *userData, uint32_t action, uint32_t siteId, uint32_t table, uint32_t id) {
  auto *events = static_cast<EventQueue *>(userData);
  {
    const std::lock_guard<std::mutex> hold(events->lock);
    if (events->pending.size() >= EventQueue::kLimit) {
      events->dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    events->pending.push_back({action, siteId, table, id});
  }
  // Signalled after the lock is released, so the reading thread never holds the lock while waking
  // the main thread.
  events->wakeup->Signal();
}

// Flushes after each event so that a reader on a pipe sees it at once; the status PrintDocument
// gives is not used.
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
  // 24 × 3600 = 86400 seconds, which is 86,400,000 ms; that stays below 2^31 and so fits the int
  // time-out computed below.
  if (seconds > 24u * 3600u) {
    std::cerr << "qzsettctl watch: --timeout is limited to a day\n";
    return kExitUsage;
  }
  // Static: the reading thread may still hold the pointer until the session
  // is gone, after this returns.
  static EventQueue events;
  // Replaces any wakeup left in the static queue, so each watch waits on a new event.
  events.wakeup = qz::Wakeup::Create();
  if (!events.wakeup) {
    std::cerr << "qzsettctl watch: cannot make a wakeup event\n";
    return kExitFailed;
  }
  Sett_SetNotifyHandler(context.session, OnNotification, &events);
  std::cerr << "qzsettctl: watching for changes; stop with Ctrl-C or SIGTERM" << std::endl;

  // With no --timeout the deadline is simply now; it is never read, because timeoutMs stays -1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint32_t seen = 0;
  int result = kExitOk;
  bool running = true;
  // wanted 0 means no count limit, so only a stop, the time-out or a failed wait ends the loop.
  while (running && (wanted == 0 || seen < wanted)) {
    // The time-out bounds the whole watch, not each wait.
    int timeoutMs = -1;
    if (seconds) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // For example, with 1500 ms to go the wait is 1500; once the deadline has passed it is
      // clamped to 0 and never goes negative like the -1 that means no limit.
      timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    switch (qz::WaitForStop(events.wakeup.get(), timeoutMs)) {
      case qz::StopWait::Stopped:
        running = false;
        break;
      case qz::StopWait::TimedOut:
        // Without --count, reaching the time-out is a normal end and the result stays kExitOk.
        if (wanted) {
          std::cerr << "qzsettctl watch: timed out after " << seen << " of " << wanted
                    << " notifications\n";
          result = kExitFailed;
        }
        running = false;
        break;
      case qz::StopWait::Failed:
        std::cerr << "qzsettctl watch: waiting failed\n";
        result = kExitFailed;
        running = false;
        break;
      case qz::StopWait::Woken: {
        // Cleared before the swap: an event appended after the clear is either taken by this swap
        // or signals again, so it is not left waiting unseen.
        events.wakeup->Clear();
        std::vector<Notification> batch;
        {
          const std::lock_guard<std::mutex> hold(events.lock);
          batch.swap(events.pending);
        }
        // With a count, the rest of the batch is discarded once it is reached; for example, with
        // wanted 3, seen 1 and five queued events, two are printed and three are lost.
        for (size_t i = 0; i < batch.size(); ++i) {
          PrintEvent(context, batch[i]);
          if (wanted && ++seen >= wanted) break;
          if (!wanted) ++seen;
        }
        break;
      }
    }
  }
  // The handler is removed before dropped is read, so no late event can add to the count after the
  // report.
  Sett_SetNotifyHandler(context.session, nullptr, nullptr);
  if (const uint32_t dropped = events.dropped.load())
    std::cerr << "qzsettctl watch: " << dropped << " notifications were dropped\n";
  return result;
}

}  // namespace

// runsUntilStopped is set for watch, and its count and time-out are read by Watch through
// OptionNumber.
void AddWatchCommands(std::vector<CommandDef> &table) {
  table.push_back({"watch",
                   "",
                   "print object-change notifications until stopped (Sett_SetNotifyHandler)",
                   "Prints Action, SiteID, Table and ID of each change that another session\n"
                   "makes. Ends on SIGINT, SIGTERM or SIGHUP, after --count notifications, or\n"
                   "after --timeout seconds (a failure when --count was not reached).",
                   {{"count", true, "--count N             stop after N notifications"},
                    {"timeout", true, "--timeout SECONDS     stop after this long"}},
                   0,
                   0,
                   true,
                   true,
                   Watch});
}

}  // namespace qzctl
