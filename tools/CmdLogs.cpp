// `changelog` and `messages`: the service's paged logs (113, 144), read
// through the C++ interface; no C export reaches them.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <vector>

#include <qzsett/ObjectCommands.h>

#include "CatalogueSession.h"
#include "Commands.h"
#include "Output.h"
#include "platform/StopSignal.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

// The service sends at most this many entries a page.
constexpr uint32_t kPageSize = 1000;

// Pads the id to ten digits, so id 42 gives Entry0000000042; a uint32_t never has more than ten
// digits, so the 24-byte buffer never truncates, and the names sort in id order.
std::string EntryName(uint32_t id) {
  char name[24];
  std::snprintf(name, sizeof name, "Entry%010u", id);
  return name;
}

// Builds one nested document per change-log entry and adds it to the page under its Entry name;
// Data and NextData are nested as settings, not quoted as strings.
void AddEntry(ResultDocument &page, const qzsett::ChangeLogEntry &e) {
  ResultDocument entry;
  entry.AddUInt32("ID", e.ID);
  entry.AddUInt32("SiteID", e.SiteID);
  entry.AddUInt32("Action", e.Action);
  entry.AddUInt32("SessionID", e.SessionID);
  entry.AddString("User", e.User);
  entry.AddUInt32("TableID", e.TableID);
  entry.AddUInt32("Key", e.Key);
  entry.AddUInt32("Time", e.Time);
  entry.AddString("Name", e.Name);
  entry.AddSettings("Data", e.Data);
  entry.AddSettings("NextData", e.NextData);
  page.AddSettings(EntryName(e.ID).c_str(), entry.Text());
}

// Unlike a change-log entry, Data here is message text and is added as a plain string.
void AddEntry(ResultDocument &page, const qzsett::MessageEntry &e) {
  ResultDocument entry;
  entry.AddUInt32("ID", e.ID);
  entry.AddString("FromUser", e.FromUser);
  entry.AddString("ToUser", e.ToUser);
  entry.AddString("Data", e.Data);
  entry.AddUInt32("Time", e.Time);
  page.AddSettings(EntryName(e.ID).c_str(), entry.Text());
}

// A fetcher is given lastId and the number wanted, sets count, appends the page to entries and
// moves lastId past what it read.
template <class Entry>
using FetchPage = std::function<qzsett::Status(uint32_t &lastId, uint32_t wanted, uint32_t &count,
                                               std::vector<Entry> &entries)>;

// Pages after lastId until the service has no more or `limit` entries are
// read (0: no limit). lastId ends at the last entry read.
template <class Entry>
qzsett::Status ReadPages(const FetchPage<Entry> &fetch, uint32_t &lastId, uint32_t limit,
                         std::vector<Entry> &entries) {
  // Asks for full pages until the limit is reached; with --count 2500 the requests are 1000, 1000
  // and then 500.
  for (;;) {
    uint32_t wanted = kPageSize;
    if (limit) {
      if (entries.size() >= limit) break;
      // entries.size() is below limit at this point, so the subtraction cannot wrap.
      wanted = std::min<uint32_t>(kPageSize, limit - static_cast<uint32_t>(entries.size()));
    }
    // Both before and from are kept so that a page which adds nothing, or leaves lastId where it
    // was, can end the loop instead of repeating forever.
    const size_t before = entries.size();
    const uint32_t from = lastId;
    uint32_t count = 0;
    if (qzsett::Status status = fetch(lastId, wanted, count, entries); !status) return status;
    // No more, or a page that does not move on, ends the walk.
    if (count == 0 || entries.size() == before || lastId == from) break;
  }
  // A service that sends more than was asked for is cut back to the limit, and lastId is moved
  // back to the last entry kept, so --since or the next poll resumes right after it.
  if (limit && entries.size() > limit) {
    entries.resize(limit);
    lastId = entries.back().ID;
  }
  return qzsett::Status();
}

// Count and LastID come first, then one set per entry; std::cout is flushed so that each batch
// printed while following shows up before the next wait.
template <class Entry>
int PrintPage(const CommandContext &context, const std::vector<Entry> &entries, uint32_t lastId) {
  ResultDocument page;
  page.AddUInt32("Count", static_cast<uint32_t>(entries.size()));
  page.AddUInt32("LastID", lastId);
  for (const Entry &e : entries) AddEntry(page, e);
  const int printed = PrintDocument(page.Text(), context.output);
  std::cout.flush();
  return printed;
}

// The defaults are --since 0, --count 0 (no limit) and --interval 2; the check for --follow tests
// whether --interval was given, so the default of 2 passes without --follow.
bool ReadLogOptions(const CommandContext &context, uint32_t &since, uint32_t &count,
                    uint32_t &interval) {
  if (!context.OptionNumber("since", 0, since) || !context.OptionNumber("count", 0, count) ||
      !context.OptionNumber("interval", 2, interval))
    return false;
  if (interval == 0 || interval > 3600) {
    std::cerr << "qzsettctl " << context.commandName << ": --interval must be 1 to 3600 seconds\n";
    return false;
  }
  if (context.args.Has("interval") && !context.args.Has("follow")) {
    std::cerr << "qzsettctl " << context.commandName << ": --interval needs --follow\n";
    return false;
  }
  return true;
}

// One document with the entries after --since (at most --count); with
// --follow, then one more document whenever new entries appear, until
// stopped or --count entries were printed.
template <class Entry>
int ShowLog(CommandContext &context, const char *operation,
            qzsett::Status (qzsett::ObjectCommands::*page)(uint32_t, uint32_t,
                                                           qzsett::LogPage<Entry> *)) {
  // lastId starts at --since and limit at --count; ReadPages moves lastId forward as pages are
  // read.
  uint32_t lastId = 0, limit = 0, interval = 0;
  if (!ReadLogOptions(context, lastId, limit, interval)) return kExitUsage;
  const bool follow = context.args.Has("follow");
  return RunOnCatalogue(context, follow, [&](CatalogueRun &run) {
    qzsett::ObjectCommands objects(run.session);
    // Adapts the ObjectCommands member for this log to the FetchPage form: count comes from
    // NoOfEntries and the new last id from LastID.
    const FetchPage<Entry> fetch = [&](uint32_t &last, uint32_t wanted, uint32_t &count,
                                       std::vector<Entry> &entries) {
      qzsett::LogPage<Entry> got;
      const qzsett::Status status = (objects.*page)(last, wanted, &got);
      if (!status) return status;
      count = got.NoOfEntries;
      last = got.LastID;
      entries.insert(entries.end(), got.Entries.begin(), got.Entries.end());
      return status;
    };
    std::vector<Entry> entries;
    if (const qzsett::Status status = ReadPages(fetch, lastId, limit, entries); !status)
      return CatalogueFailed(context, operation, status);
    // The first document is printed even when it holds no entries; without --follow, that document
    // is the whole output.
    if (const int shown = PrintPage(context, entries, lastId); shown != kExitOk || !follow)
      return shown;

    // printed adds up the entries across every document, so --count caps the total over the whole
    // follow and not each batch.
    uint32_t printed = static_cast<uint32_t>(entries.size());
    std::cerr << "qzsettctl: following after entry " << lastId << "; stop with Ctrl-C or SIGTERM"
              << std::endl;
    while (!limit || printed < limit) {
      // The interval is in seconds and the wait takes milliseconds; the largest interval, 3600,
      // gives 3,600,000, which fits in an int.
      switch (qz::WaitForStop(nullptr, static_cast<int>(interval) * 1000)) {
        case qz::StopWait::Stopped:
          return kExitOk;
        case qz::StopWait::Failed:
          std::cerr << "qzsettctl " << context.commandName << ": waiting failed\n";
          return kExitFailed;
        default:
          break;
      }
      entries.clear();
      // Only the rest of the --count budget is asked for; the loop condition keeps printed below
      // limit, so limit - printed is at least 1.
      if (const qzsett::Status status =
              ReadPages(fetch, lastId, limit ? limit - printed : 0, entries);
          !status)
        return CatalogueFailed(context, operation, status);
      // A poll that finds nothing prints nothing and goes back to waiting.
      if (entries.empty()) continue;
      printed += static_cast<uint32_t>(entries.size());
      if (const int result = PrintPage(context, entries, lastId); result != kExitOk) return result;
    }
    return kExitOk;
  });
}

int ChangeLog(CommandContext &context) {
  // The operation text names the log in failure messages from CatalogueFailed.
  return ShowLog(context, "change log (113)", &qzsett::ObjectCommands::GetChangeLog);
}

int Messages(CommandContext &context) {
  return ShowLog(context, "message log (144)", &qzsett::ObjectCommands::GetMessageLog);
}

// Both log commands use this same option list.
std::vector<OptionSpec> LogOptions() {
  return {
      {"since", true, "--since ID            entries after this id (default 0: from the start)"},
      {"count", true, "--count N             at most N entries (default: all)"},
      {"follow", false, "--follow              keep polling for new entries until stopped"},
      {"interval", true, "--interval SECONDS    time between polls with --follow (default 2)"}};
}

const char kLogDetails[] =
    "Prints Count, LastID (give it to --since for the next page) and one set per\n"
    "entry, named Entry and its ten-digit id. With --follow the command then polls\n"
    "and prints a document for each batch of new entries; it ends on SIGINT,\n"
    "SIGTERM or SIGHUP, or once --count entries were printed.";

}  // namespace

// Neither log command takes positionals, and both set both flags to false; ShowLog opens its own
// session through RunOnCatalogue.
void AddLogCommands(std::vector<CommandDef> &table) {
  table.push_back({"changelog", "",
                   "the service's change log: creates, updates, deletes (command 113)",
                   std::string(kLogDetails) +
                       "\nAn entry has ID, SiteID, Action, SessionID, User, TableID, Key, Time,\n"
                       "Name, Data (before the change) and NextData (after it).",
                   LogOptions(), 0, 0, false, false, ChangeLog});
  table.push_back(
      {"messages", "", "the messages this administrator sent or received (command 144)",
       std::string(kLogDetails) + "\nAn entry has ID, FromUser, ToUser, Data (the text) and Time.",
       LogOptions(), 0, 0, false, false, Messages});
}

}  // namespace qzctl
