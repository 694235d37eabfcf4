// Catalogue commands an administrator uses that no C export reaches:
// version, sessions, find, send-message, an object per site, devices. Each
// runs on the C++ interface's session alone.
#include <cstdio>
#include <iostream>
#include <sstream>

#include <qzsett/ConnectionCommands.h>
#include <qzsett/IconAdminDeviceCommands.h>
#include <qzsett/ObjectCommands.h>
#include <qzsett/SiteObjectCommands.h>

#include "CatalogueSession.h"
#include "Commands.h"
#include "Numbers.h"
#include "Output.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

// Names a nested set by a prefix and ten zero-padded digits: SetName("Session", 42) gives
// Session0000000042. A uint32_t has at most ten digits, so every id pads to the same width, and
// names with one prefix sort by id as text. The 32-byte buffer leaves room for a prefix of up to
// 21 characters.
std::string SetName(const char *prefix, uint32_t id) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%010u", prefix, id);
  return name;
}

// Needs no arguments and no stop handler, and prints the four version fields as the service
// returned them.
int Version(CommandContext &context) {
  return RunOnCatalogue(context, false, [&](CatalogueRun &run) {
    qzsett::ServerVersion version;
    const qzsett::Status status =
        qzsett::ConnectionCommands(run.session).GetServerVersion(&version);
    // The operation text carries the command number, so a failure reads like "qzsettctl version:
    // server version (634) failed, error code N".
    if (!status) return CatalogueFailed(context, "server version (634)", status);
    ResultDocument result;
    result.AddUInt32("Maj", version.Maj);
    result.AddUInt32("Min", version.Min);
    result.AddUInt32("Bld", version.Bld);
    result.AddUInt32("FreshInstall", version.FreshInstall);
    return PrintDocument(result.Text(), context.output);
  });
}

int Sessions(CommandContext &context) {
  uint32_t site = 0;
  // The site is parsed before logging on, so a bad --site fails without any connection. When
  // absent it is 0, which the option's help calls every site.
  if (!context.OptionNumber("site", 0, site)) return kExitUsage;
  return RunOnCatalogue(context, false, [&](CatalogueRun &run) {
    std::vector<qzsett::AdminSessionEntry> sessions;
    const qzsett::Status status =
        qzsett::ObjectCommands(run.session).GetAdminSessions(site, &sessions);
    if (!status) return CatalogueFailed(context, "administrator sessions (117)", status);
    ResultDocument result;
    result.AddUInt32("Count", static_cast<uint32_t>(sessions.size()));
    // Each session becomes a set nested under a name built from its own ID, after a Count of all
    // entries.
    for (const qzsett::AdminSessionEntry &s : sessions) {
      ResultDocument entry;
      entry.AddUInt32("ID", s.ID);
      entry.AddUInt32("UserID", s.UserID);
      entry.AddUInt32("SiteID", s.SiteID);
      entry.AddUInt64("Time", s.Time);
      entry.AddUInt32("IP", s.IP);
      entry.AddUInt32("State", s.State);
      entry.AddString("ComputerName", s.ComputerName);
      entry.AddUInt32("BackupID", s.BackupID);
      result.AddSettings(SetName("Session", s.ID).c_str(), entry.Text());
    }
    return PrintDocument(result.Text(), context.output);
  });
}

int Find(CommandContext &context) {
  uint32_t table = 0;
  // Both positionals exist here because the entry requires exactly two. NAME is passed exactly as
  // typed.
  if (!context.Number(0, "TABLE", table)) return kExitUsage;
  const std::string name = context.args.positional[1];
  return RunOnCatalogue(context, false, [&](CatalogueRun &run) {
    uint32_t id = 0;
    // The id is printed only when the status is good. Otherwise the zero it was initialised with
    // is never shown.
    const qzsett::Status status = qzsett::ObjectCommands(run.session).FindObj(table, name, &id);
    if (!status) return CatalogueFailed(context, "find (21)", status);
    ResultDocument result;
    result.AddUInt32("ID", id);
    return PrintDocument(result.Text(), context.output);
  });
}

// "a,b,c" into its parts; empty parts are refused.
bool SplitList(const std::string &text, std::vector<std::string> &parts) {
  // Traced: "a,,b" stops at the empty second part. "a,b," yields a and b, because getline gives no
  // empty part after a final comma, so the last check catches it. "" yields nothing and fails the
  // empty test. On a refusal, parts may still hold earlier entries.
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ','))
    if (part.empty())
      return false;
    else
      parts.push_back(part);
  return !text.empty() && text.back() != ',';
}

// Every check runs before logging on: at least one of --to and --to-id, both lists split without
// empty entries, and each id parsed as a uint32_t, with the first bad id named in the error.
int SendMessage(CommandContext &context) {
  const std::string text = context.args.positional[0];
  std::vector<std::string> names, idTexts;
  std::vector<uint32_t> ids;
  const std::string *to = context.args.Value("to");
  const std::string *toId = context.args.Value("to-id");
  if (!to && !toId) {
    std::cerr << "qzsettctl send-message: give the recipients with --to and/or --to-id\n";
    return kExitUsage;
  }
  if ((to && !SplitList(*to, names)) || (toId && !SplitList(*toId, idTexts))) {
    std::cerr
        << "qzsettctl send-message: recipients are a comma-separated list without empty entries\n";
    return kExitUsage;
  }
  for (const std::string &idText : idTexts) {
    uint32_t id = 0;
    if (!ParseUInt32(idText, id)) {
      std::cerr << "qzsettctl send-message: --to-id takes administrator ids, not '" << idText
                << "'\n";
      return kExitUsage;
    }
    ids.push_back(id);
  }
  // Names and ids go to SendMsg as separate lists, and the sender passed along is the logged-on
  // user taken from run.user.
  return RunOnCatalogue(context, false, [&](CatalogueRun &run) {
    const qzsett::Status status =
        qzsett::ConnectionCommands(run.session).SendMsg(text, ids, names, run.user);
    if (!status) return CatalogueFailed(context, "send message (121)", status);
    return kExitOk;
  });
}

// Shared by site-object and devices, so both print the same four fields. Data is added as a nested
// settings set rather than as a string.
void AddObject(ResultDocument &result, const qzsett::SettObject &obj) {
  result.AddUInt32("SiteID", obj.SiteID);
  result.AddUInt32("Flags", obj.Flags);
  result.AddString("Name", obj.Name);
  result.AddSettings("Data", obj.Data);
}

int SiteObject(CommandContext &context) {
  uint32_t id = 0, site = 0;
  if (!context.Number(0, "ID", id)) return kExitUsage;
  // Presence is checked separately because OptionNumber falls back to 0, so a missing --site would
  // otherwise go through as site 0.
  if (!context.args.Has("site")) {
    std::cerr << "qzsettctl site-object: --site is required\n";
    return kExitUsage;
  }
  if (!context.OptionNumber("site", 0, site)) return kExitUsage;
  // --lock is a plain flag, and the read options are fixed before the logon.
  const qzsett::GetOptions options = qzsett::GetOptions().Lock(context.args.Has("lock"));
  return RunOnCatalogue(context, false, [&](CatalogueRun &run) {
    qzsett::SettObject obj;
    // A lock also reads past the session's cache; one process has no cache to use.
    const qzsett::Status status =
        qzsett::SiteObjectCommands(run.session).GetSiteObj(site, id, options, &obj);
    if (!status) return CatalogueFailed(context, "object per site (146)", status);
    ResultDocument result;
    result.AddUInt32("ID", id);
    AddObject(result, obj);
    return PrintDocument(result.Text(), context.output);
  });
}

int Devices(CommandContext &context) {
  const bool unmanaged = context.args.Has("unmanaged");
  // The listing and every object read must succeed. The first failed read ends the command and
  // nothing is printed, because the output is built in memory and printed only at the end.
  return RunOnCatalogue(context, false, [&](CatalogueRun &run) {
    qzsett::IdList ids;
    qzsett::Status status =
        qzsett::IconAdminDeviceCommands(run.session).EnumDevices(unmanaged, &ids);
    if (!status) return CatalogueFailed(context, "devices (136)", status);
    qzsett::ObjectCommands objects(run.session);
    ResultDocument result;
    // Count is the number of listed ids: three listed devices print Count 3 followed by three
    // Device sets.
    result.AddUInt32("Count", static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids) {
      // Right after the listing each device comes from the session's cache.
      qzsett::SettObject obj;
      status = objects.GetObj(qzsett::kTableDevices, id, {}, &obj);
      if (!status) return CatalogueFailed(context, "device (9)", status);
      ResultDocument entry;
      entry.AddUInt32("ID", id);
      AddObject(entry, obj);
      result.AddSettings(SetName("Device", id).c_str(), entry.Text());
    }
    return PrintDocument(result.Text(), context.output);
  });
}

// The shared --site spec, which takes a value. Sessions uses it, where 0 means every site.
const OptionSpec kSiteOption{"site", true, "--site ID             the site (0: every site)"};

}  // namespace

// Each summary names the service command number that its handler's CatalogueFailed text repeats,
// such as find (21) or devices (136).
void AddCatalogueCommands(std::vector<CommandDef> &table) {
  table.push_back({"version",
                   "",
                   "the service's version (command 634)",
                   "Prints Maj, Min, Bld and FreshInstall (1 while the service's store is empty).",
                   {},
                   0,
                   0,
                   false,
                   false,
                   Version});
  table.push_back({"sessions",
                   "",
                   "the logged-on administrators (command 117)",
                   "Prints Count and one set per session, named Session and its ten-digit id:\n"
                   "ID, UserID, SiteID, Time (logon, seconds since 1970), IP (the IPv4 address\n"
                   "as a number), State, ComputerName, BackupID.",
                   {kSiteOption},
                   0,
                   0,
                   false,
                   false,
                   Sessions});
  table.push_back({"find",
                   "TABLE NAME",
                   "the id of the object of a table with this exact name (command 21)",
                   "",
                   {},
                   2,
                   2,
                   false,
                   false,
                   Find});
  table.push_back({"send-message",
                   "TEXT",
                   "send a message to administrators (command 121)",
                   "The recipients are given by name, by id or both; the service records the\n"
                   "message (see `messages`) and passes it to their live sessions.",
                   {{"to", true, "--to NAME[,NAME...]   recipients by account name"},
                    {"to-id", true, "--to-id ID[,ID...]    recipients by administrator id"}},
                   1,
                   1,
                   false,
                   false,
                   SendMessage});
  table.push_back({"site-object",
                   "ID",
                   "read an object kept per site (command 146)",
                   "Prints ID, SiteID, Flags, Name and the settings nested under Data.",
                   {{"site", true, "--site ID             the object's site (required)"},
                    {"lock", false, "--lock                lock the object while reading it"}},
                   1,
                   1,
                   false,
                   false,
                   SiteObject});
  // --unmanaged takes no value and is passed to EnumDevices as a bool.
  table.push_back({"devices",
                   "",
                   "the client devices, table 21 (command 136)",
                   "Prints Count and one set per device, named Device and its ten-digit id:\n"
                   "ID, SiteID, Flags, Name and the settings nested under Data.",
                   {{"unmanaged", false, "--unmanaged           include devices in state 0"}},
                   0,
                   0,
                   false,
                   false,
                   Devices});
}

}  // namespace qzctl
