/*
 * Holds the help text, the default data folder and the parser that turns argv into a CommandLine.
 * A leading add-account word switches to a mode that takes a name and only --data, --db and
 * --iterations. Otherwise, options fill the service's settings, and the numeric limits are driven
 * by the kNumberOptions table of bounds and setters. After the loop, checks across options reject
 * bad combinations. Unless --ephemeral is given, the data folder and database path are resolved
 * last.
 */
#include "startup/CommandLine.h"

#include <cstdlib>
#include <cstring>

#include "common/Decimal.h"
#include "net/Frame.h"
#include "net/HostPort.h"
#include "net/ServerListener.h"
#include "startup/Accounts.h"

namespace qzsettd {

const char *UsageText() {
  return R"(Usage: qzsettd [OPTIONS]
       qzsettd --ephemeral [--user NAME] [--iterations N] [OPTIONS]
       qzsettd add-account NAME [--data DIR] [--db FILE] [--iterations N]

The reference remote-settings service: speaks the settings protocol over TLS
and keeps objects, icons, administrators, single values and locks in SQLite.
It runs in the foreground, logs to standard error and stops on SIGINT,
SIGTERM or SIGHUP. Once it accepts connections it prints one line of JSON on
standard output:
  {"server":"127.0.0.1:PORT","pin":"<hex>","data":"DIR","pid":N}

Options:
  --listen HOST:PORT  address to listen on (default 127.0.0.1:20001, with
                      --ephemeral 127.0.0.1:0; use [ADDR]:PORT for IPv6;
                      port 0 picks a free port)
  --data DIR          data folder: accounts file, self-signed certificate,
                      default database, lock file (qzsettd.lock: one
                      qzsettd per folder) and the exports folder
                      DIR/exports, the only place export and import may
                      read or write (default $XDG_DATA_HOME/qzsettd or
                      ~/.local/share/qzsettd; created with mode 0700)
  --db FILE           SQLite database file (default DIR/settings.db)
  --in-memory         keep the store in memory; it is lost at exit
  --cert FILE         PEM certificate chain to present (needs --key)
  --key FILE          PEM private key of that certificate (needs --cert)
                      Without both, a self-signed certificate is created in
                      the data folder on first start. Either way its SHA-256
                      pin is printed at start ("pin", and in the log as
                      TlsPinSHA256=<hex>), the value a client puts under
                      "TlsPinSHA256".
  --exit-with-stdin   stop also when standard input reaches its end, so a
                      service started by a program ends with it (the
                      program keeps the other end of a pipe open)

A throwaway service, for scripts and tests:
  --ephemeral         make a temporary data folder (mode 0700, in $TMPDIR or
                      /tmp), an account with a generated password, the
                      certificate and a registry file that trusts it (for
                      QZ_REGISTRY_FILE); listen on 127.0.0.1:0 unless
                      --listen says otherwise; add "user", "password" and
                      "registry" to the JSON line; remove the folder with
                      everything in it at exit (not after SIGKILL). The store
                      is a file in that folder unless --in-memory is given;
                      --data and --db do not go with it.
  --user NAME         name of that account (default admin)
  --iterations N      PBKDF2 iterations of its password (default 600000;
                      1000 makes logons cheap for tests and benchmarks)

Limits (a client is untrusted until it logs on):
  --max-connections N connections in all (default 256). When they are all
                      in use, the oldest one not logged on is dropped for
                      a newcomer; logged-on sessions are never dropped, and
                      only when every slot holds one is a newcomer refused.
  --max-pending-per-address N
                      connections not logged on from one address (default
                      64); beyond it the oldest of them is dropped
  --handshake-timeout S
                      seconds for the TLS handshake (default 10)
  --logon-timeout S   seconds from connecting to a successful logon
                      (default 30); later, the connection is dropped
  --max-logon-frame B bytes a frame may have before logon (default 16384;
                      a logon needs a few hundred)
  --max-request B     bytes a request may have once logged on (default and
                      most 67108864, the protocol's frame limit); a larger
                      one is answered with error 14 naming the limit
  --logon-failures N  failed logons allowed from one address, and for one
                      user name, before back-off (default 10)
  --logon-backoff-max S
                      longest back-off in seconds (default 60). Each further
                      failure doubles the wait, from 1 s. A user name held
                      back is still accepted from addresses it logged on
                      from before, so guessing elsewhere cannot lock its
                      administrator out.

Logs kept in the store (0 lifts a limit; entries past a limit are
removed in small steps in the background, within a minute or so):
  --changelog-keep N  newest change-log entries kept (default 100000)
  --changelog-days D  days a change-log entry is kept (default 90)
  --messages-keep N   newest messages kept (default 10000)
  --messages-days D   days a message is kept (default 90)

Logging:
  -v, --verbose       log debugging lines too
  -q, --quiet         log errors and warnings only
  -h, --help          show this text

add-account NAME      add an administrator account, or set a new password
                      for it, in DIR/accounts. The password is read from
                      standard input (one line). Passwords are stored only
                      as salted PBKDF2-SHA256 hashes. There is no built-in
                      account: add one before the first logon. Unless an
                      administrator object (table 33) names the account,
                      one is created in the store (DIR/settings.db or --db)
                      with full rights; it may run while the service does.
  --iterations N      PBKDF2 iterations (default 600000)
)";
}

std::string DefaultDataDir() {
  // XDG_DATA_HOME counts only when it is an absolute path; a relative or empty value falls through
  // to HOME.
  const char *xdg = getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/qzsettd";
  const char *home = getenv("HOME");
  // Without HOME, or with it empty, the folder is relative to the working directory,
  // ./.local/share/qzsettd; HOME=/h gives /h/.local/share/qzsettd.
  return std::string(home && *home ? home : ".") + "/.local/share/qzsettd";
}

namespace {

bool ParseNumber(const char *text, uint32_t low, uint32_t high, uint32_t &out) {
  uint32_t v = 0;
  // Bounds are inclusive, and `out` is left untouched on any failure, a null text included.
  if (!text || !ParseDecimal(text, v) || v < low || v > high) return false;
  out = v;
  return true;
}

// A numeric option of the service: its bounds and where it goes.
struct NumberOption {
  const char *name;
  uint32_t low, high;
  // A plain function pointer: the table's lambdas capture nothing, so each one converts to it.
  void (*store)(ServerOptions &, uint32_t);
};

// Ranges starting at 0 are the retention limits, where 0 lifts the limit, and --max-request ends
// at the protocol's frame limit. --logon-failures sets both the per-address and the per-user
// allowance.
const NumberOption kNumberOptions[] = {
    {"--max-connections", 1, 100000,
     [](ServerOptions &o, uint32_t n) { o.limits.maxConnections = n; }},
    {"--max-pending-per-address", 1, 100000,
     [](ServerOptions &o, uint32_t n) { o.limits.maxPendingPerAddress = n; }},
    {"--handshake-timeout", 1, 3600,
     [](ServerOptions &o, uint32_t n) { o.connection.handshakeTimeoutSeconds = int(n); }},
    {"--logon-timeout", 1, 3600,
     [](ServerOptions &o, uint32_t n) { o.connection.logonTimeoutSeconds = int(n); }},
    {"--max-logon-frame", 1024, 1024 * 1024,
     [](ServerOptions &o, uint32_t n) { o.connection.maxLogonFrame = n; }},
    {"--max-request", 1024, qz::kFrameMaxLength,
     [](ServerOptions &o, uint32_t n) { o.connection.maxRequestFrame = n; }},
    {"--logon-failures", 1, 1000,
     [](ServerOptions &o, uint32_t n) { o.backoff.freePerAddress = o.backoff.freePerUser = n; }},
    {"--logon-backoff-max", 1, 86400,
     [](ServerOptions &o, uint32_t n) { o.backoff.maxWindow = std::chrono::seconds(n); }},
    {"--changelog-keep", 0, 1000000000,
     [](ServerOptions &o, uint32_t n) { o.retention.changeLog.entries = n; }},
    {"--changelog-days", 0, 36500,
     [](ServerOptions &o, uint32_t n) { o.retention.changeLog.days = n; }},
    {"--messages-keep", 0, 1000000000,
     [](ServerOptions &o, uint32_t n) { o.retention.messages.entries = n; }},
    {"--messages-days", 0, 36500,
     [](ServerOptions &o, uint32_t n) { o.retention.messages.days = n; }},
};

const NumberOption *FindNumberOption(const std::string &arg) {
  for (const NumberOption &option : kNumberOptions)
    if (arg == option.name) return &option;
  return nullptr;
}

}  // namespace

bool ParseCommandLine(int argc, const char *const *argv, CommandLine &out, std::string &error) {
  // `out` starts from a fresh CommandLine, so nothing from an earlier call survives.
  out = CommandLine();
  std::string dataDir, dbFile;
  int i = 1;
  // add-account is recognised only as the first argument; anywhere later the same word is an
  // unknown option.
  if (argc > 1 && strcmp(argv[1], "add-account") == 0) {
    out.action = CommandLine::Action::kAddAccount;
    // A name starting with '-' counts as a missing name, so "add-account --data DIR" fails here
    // rather than making an account called --data.
    if (argc < 3 || argv[2][0] == '-') {
      error = "add-account needs an account name";
      return false;
    }
    out.accountName = argv[2];
    if (!IsValidAccountName(out.accountName)) {
      error = "invalid account name (1 to 128 bytes, no ':' or control characters)";
      return false;
    }
    i = 3;
  }
  bool userGiven = false, iterationsGiven = false, listenGiven = false;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves i past it; with none left, it
    // records the error and fails.
    auto value = [&](const char *&v) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    const char *v = nullptr;
    // Recomputed on each pass, but inside the loop the action only changes to kHelp, which returns
    // at once.
    const bool adding = out.action == CommandLine::Action::kAddAccount;
    // Help returns as soon as it is reached. Options before it have already been checked, options
    // after it are never looked at, and the final checks are skipped.
    if (arg == "-h" || arg == "--help") {
      out.action = CommandLine::Action::kHelp;
      return true;
    } else if (arg == "--data") {
      if (!value(v)) return false;
      dataDir = v;
    } else if (arg == "--db") {
      if (!value(v)) return false;
      dbFile = v;
    } else if (arg == "--iterations") {
      if (!value(v)) return false;
      // The command line allows 1000 to 10000000 iterations, a higher floor than Accounts itself,
      // which accepts anything from 1.
      if (!ParseNumber(v, 1000, 10000000, out.iterations)) {
        error = "--iterations takes a number from 1000 to 10000000";
        return false;
      }
      iterationsGiven = true;
    } else if (adding) {
      error = "unknown option for add-account: " + arg;
      return false;
    } else if (arg == "--ephemeral") {
      out.ephemeral = true;
    } else if (arg == "--user") {
      if (!value(v)) return false;
      out.accountName = v;
      userGiven = true;
    } else if (arg == "--exit-with-stdin") {
      out.exitWithStdin = true;
    } else if (arg == "--listen") {
      if (!value(v)) return false;
      listenGiven = true;
      bool hasPort = false;
      // A host without a port is refused, even when ParseHostPort accepts it.
      if (!qz::ParseHostPort(v, out.server.listenHost, out.server.port, hasPort) || !hasPort) {
        error = "--listen takes HOST:PORT";
        return false;
      }
    } else if (arg == "--in-memory") {
      out.inMemory = true;
    } else if (arg == "--cert") {
      if (!value(v)) return false;
      out.server.certFile = v;
    } else if (arg == "--key") {
      if (!value(v)) return false;
      out.server.keyFile = v;
    } else if (const NumberOption *option = FindNumberOption(arg)) {
      uint32_t n = 0;
      if (!value(v)) return false;
      if (!ParseNumber(v, option->low, option->high, n)) {
        error = arg + " takes a number from " + std::to_string(option->low) + " to " +
                std::to_string(option->high);
        return false;
      }
      option->store(out.server, n);
    } else if (arg == "-v" || arg == "--verbose") {
      // -v and -q overwrite the same field, so the last of them on the line wins.
      out.logLevel = 4;
    } else if (arg == "-q" || arg == "--quiet") {
      out.logLevel = 2;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  // --user and --iterations only apply where an account is made; when both were given, the message
  // names --user.
  if (out.action == CommandLine::Action::kRun && !out.ephemeral && (userGiven || iterationsGiven)) {
    error = std::string(userGiven ? "--user" : "--iterations") +
            " goes with --ephemeral (or add-account)";
    return false;
  }
  if (out.ephemeral) {
    if (!dataDir.empty() || !dbFile.empty()) {
      error = "--ephemeral makes its own data folder: --data and --db do not go with it";
      return false;
    }
    // The default name is checked like a given one, so --user with an invalid name is refused
    // here.
    if (!userGiven) out.accountName = "admin";
    if (!IsValidAccountName(out.accountName)) {
      error = "invalid account name (1 to 128 bytes, no ':' or control characters)";
      return false;
    }
    // Without --listen, an ephemeral service asks for port 0, a free port; an explicit --listen
    // keeps its own port.
    if (!listenGiven) out.server.port = 0;
  }
  // Comparing emptiness catches either one given alone; giving neither is fine and leads to the
  // self-signed certificate.
  if (out.server.certFile.empty() != out.server.keyFile.empty()) {
    error = "--cert and --key go together";
    return false;
  }
  // Only an explicit --db clashes with --in-memory; the default path is filled in after this
  // check.
  if (out.inMemory && !dbFile.empty()) {
    error = "--db and --in-memory exclude each other";
    return false;
  }
  // The ephemeral folder, and so its store, is made when the service starts.
  if (out.ephemeral) return true;
  out.server.dataDir = dataDir.empty() ? DefaultDataDir() : dataDir;
  // In memory, dbFile is left empty; otherwise an explicit --db wins over DIR/settings.db. For
  // example, --data /d alone gives /d/settings.db.
  out.server.dbFile = out.inMemory     ? std::string()
                      : dbFile.empty() ? out.server.dataDir + "/settings.db"
                                       : dbFile;
  return true;
}

}  // namespace qzsettd
