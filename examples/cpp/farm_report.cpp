// A small front end on the C++ interface: logs on, shows the service's
// version, pages through the change log, lists the logged-on administrators
// and the published objects at the top of the tree. A command the service
// does not serve is reported and skipped; the rest goes on.
//
//   farm_report [--server HOST[:PORT]] [--user NAME] [--page N]
//
// The user may also come from $QZSETT_USER, the password comes from
// $QZSETT_PASSWORD. The client trusts the service through "TlsPinSHA256" or
// "TlsCAFile" in the registry file named by $QZ_REGISTRY_FILE.
// Exit status: 0 done, 1 the object listing failed, 2 bad usage, 3 no session.
#include <qzsett/qzsett.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Skipped(const char *what, const qzsett::Status &status) {
  std::printf("%s: not available from this service (error %d: %s)\n", what, status.code(),
              status.message().c_str());
}

// Every page the service has after id 0, `page` entries at a time.
void ShowChangeLog(qzsett::ObjectCommands &objects, uint32_t page) {
  std::vector<qzsett::ChangeLogEntry> entries;
  uint32_t after = 0;
  for (;;) {
    qzsett::ChangeLogPage got;
    const qzsett::Status status = objects.GetChangeLog(after, page, &got);
    if (!status) {
      Skipped("change log", status);
      return;
    }
    entries.insert(entries.end(), got.Entries.begin(), got.Entries.end());
    // Nothing more, or a page that does not move on, ends the walk.
    if (got.NoOfEntries == 0 || got.Entries.empty() || got.LastID == after) break;
    after = got.LastID;
  }
  std::printf("change log: %zu entries\n", entries.size());
  for (const qzsett::ChangeLogEntry &e : entries)
    std::printf("  #%u table %u key %u action %u by %s: %s\n", e.ID, e.TableID, e.Key, e.Action,
                e.User.c_str(), e.Name.c_str());
}

void ShowAdminSessions(qzsett::ObjectCommands &objects) {
  std::vector<qzsett::AdminSessionEntry> sessions;
  const qzsett::Status status = objects.GetAdminSessions(0, &sessions);
  if (!status) {
    Skipped("administrator sessions", status);
    return;
  }
  std::printf("administrator sessions: %zu\n", sessions.size());
  for (const qzsett::AdminSessionEntry &s : sessions)
    std::printf("  session %u: user %u on %s since %llu\n", s.ID, s.UserID, s.ComputerName.c_str(),
                static_cast<unsigned long long>(s.Time));
}

bool ShowPublishedRoot(qzsett::Session &session) {
  qzsett::PubObjectCommands pub(session);
  qzsett::IdList ids;
  const qzsett::Status status = pub.EnumPubObjs(0, &ids);
  if (!status) {
    std::fprintf(stderr, "published objects: error %d: %s\n", status.code(),
                 status.message().c_str());
    return false;
  }
  std::printf("published objects under the root: %zu\n", ids.size());
  for (uint32_t id : ids) {
    qzsett::PubObject obj;
    // Right after the enumeration these come from the session's cache.
    if (pub.GetPubObj(id, qzsett::GetOptions().WithoutData(), &obj))
      std::printf("  %u %s (in folder %u)\n", id, obj.Name.c_str(), obj.ParentID);
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: farm_report [--server HOST[:PORT]] [--user NAME] [--page N]\n"
               "  the password comes from $QZSETT_PASSWORD\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string server = "127.0.0.1";
  const char *envUser = std::getenv("QZSETT_USER");
  std::string user = envUser ? envUser : "";
  uint32_t page = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--server") {
      server = argv[++i];
    } else if (arg == "--user") {
      user = argv[++i];
    } else if (arg == "--page") {
      page = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      if (page == 0) return Usage();
    } else {
      return Usage();
    }
  }
  const char *password = std::getenv("QZSETT_PASSWORD");
  if (user.empty() || !password) return Usage();

  if (const qzsett::Status init = qzsett::Initialize(); !init)
    std::fprintf(stderr, "initialising: %s\n", init.message().c_str());
  qzsett::Session session;
  if (const qzsett::Status status = session.Connect(server, user, password); !status) {
    std::fprintf(stderr, "cannot log on to %s: error %d: %s\n", server.c_str(), status.code(),
                 status.message().c_str());
    return 3;
  }
  std::printf("logged on to %s as %s (session %u), library %s\n", server.c_str(), user.c_str(),
              session.SessionId(), qzsett::LibraryVersion());

  qzsett::ServerVersion version;
  if (const qzsett::Status status = qzsett::ConnectionCommands(session).GetServerVersion(&version);
      status)
    std::printf("server version: %u.%u.%u\n", version.Maj, version.Min, version.Bld);
  else
    Skipped("server version", status);

  qzsett::ObjectCommands objects(session);
  ShowChangeLog(objects, page);
  ShowAdminSessions(objects);
  return ShowPublishedRoot(session) ? 0 : 1;
}
