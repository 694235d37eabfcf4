// qzsettd under load, through the exported C interface against a throwaway
// qzsettd process (its own data folder, a free loopback port), each figure
// beside an anchor measured in the same run, with its target:
//   - creates/s (objects of 2 KB) with 1, 8 and 32 sessions; the anchor of
//     one session is SQLite's own rate of durable single-row commits (WAL,
//     synchronous FULL, as the service) in the same folder, that of 8 the
//     rate of 1, that of 32 the rate of 8;
//   - the uncached get's round trip against the library's bare request
//     round trip (a peer that answers at once), and gets/s with 1 and 8
//     sessions;
//   - the bound of one session's creates: one bare round trip plus one
//     durable commit of the anchor, per second (no target; for reading the
//     first figure);
//   - create latency (p50, p99) in an empty table and in tables that an
//     import filled with 20,000 and 100,000 objects;
//   - those imports: their time, and the worst logon time of another client
//     during each.
// Not a Google Benchmark: the figures are rates of several threads and
// latencies over one process. --quick runs a short, small version.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/QzsettdProcess.h"
#include "qzsett.h"
#include "qzsett/RootXml.h"
#include "qzsett/Tables.h"
#include "store/StoreXml.h"
#include "support/ChannelRig.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kObjectBytes = 2048;
// Tables of the run: throughput and gets, then latency (filled by imports).
constexpr uint32_t kThroughputTable = qzsett::kTableTerminalServers;
constexpr uint32_t kLatencyTable = qzsett::kTableVdiHosts;

struct Options {
  std::string qzsettd = QZSETTD_BINARY;
  double seconds = 5;        // each throughput phase
  size_t samples = 2000;     // creates per latency figure
  size_t roundTrips = 5000;  // gets and bare round trips for the p50s
  std::vector<size_t> imports = {20000, 100000};
  bool keep = false;
};

const char kUsage[] =
    "usage: bench_service [--quick] [--seconds S] [--samples N] [--imports A,B] [--qzsettd PATH] "
    "[--keep]\n"
    "  --quick       a short run: 1 s per rate, 200 samples, imports of 2,000 and 10,000\n"
    "  --seconds S   length of each rate's measurement (default 5)\n"
    "  --samples N   creates per latency figure, and N*2.5 round trips per p50 (default 2000)\n"
    "  --imports A,B objects of the two imports (default 20000,100000)\n"
    "  --qzsettd P   the service program (default: the one built with this bench)\n"
    "  --keep        keep the run's folder (data folder, qzsettd's log) afterwards\n";

bool ParseOptions(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--quick") {
      o.seconds = 1;
      o.samples = 200;
      o.roundTrips = 500;
      o.imports = {2000, 10000};
    } else if (a == "--seconds" && v && std::atof(v) > 0) {
      o.seconds = std::atof(v);
      ++i;
    } else if (a == "--samples" && v && std::atol(v) > 0) {
      o.samples = size_t(std::atol(v));
      o.roundTrips = o.samples * 5 / 2;
      ++i;
    } else if (a == "--imports" && v) {
      size_t first = 0, second = 0;
      if (std::sscanf(v, "%zu,%zu", &first, &second) != 2 || first == 0 || second == 0)
        return false;
      o.imports = {first, second};
      ++i;
    } else if (a == "--qzsettd" && v) {
      o.qzsettd = v;
      ++i;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      return false;
    }
  }
  return true;
}

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + long(i), v.end());
  return v[i];
}

std::string Letters(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(count, '\0');
  for (char &c : s) c = kLetters[rng() % 62];
  return s;
}

// An object's data of about kObjectBytes: one text value.
std::string ObjectData(uint32_t seed) {
  const std::string root = qzsett::kRootXml;
  return "<" + root +
         " xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Payload dt:dt=\"string\">" +
         Letters(kObjectBytes - 110, seed) + "</Payload></" + root + ">";
}

std::string LastError(ApiSession *session) {
  int code = 0;
  char *xml = nullptr;
  Sett_GetErrorCode(session, &code);
  Sett_GetErrorInfo(session, &xml);
  std::string text =
      "error " + std::to_string(code) + (xml ? std::string(": ") + xml : std::string());
  Sett_FreeMem(xml);
  return text;
}

struct Run {
  std::string server;
  std::string user;
  std::string password;
  std::string exportsDir;
};

ApiSession *Connect(const Run &run) {
  int error = 0;
  return Sett_Connect(run.user.c_str(), run.password.c_str(), run.server.c_str(), &error);
}

// ---- anchors -----------------------------------------------------------------

// Single-row transactions of kObjectBytes as durable as the service's.
double SqliteCommitsPerSecond(const std::string &file, double seconds) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db,
                   "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                   " CREATE TABLE rows (id INTEGER PRIMARY KEY, data TEXT NOT NULL)",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rows (data) VALUES (?1)", -1, &insert, nullptr);
  const std::string data = ObjectData(1);
  size_t commits = 0;
  const auto begin = Clock::now();
  while (SecondsSince(begin) < seconds) {
    sqlite3_bind_text(insert, 1, data.data(), int(data.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) break;
    sqlite3_reset(insert);
    ++commits;
  }
  const double rate = double(commits) / SecondsSince(begin);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return rate;
}

// p50 of the library's bare request round trip, in ms.
double BareRoundTripMs(size_t count) {
  qzbench::ChannelRig rig;
  if (!rig.ok) return 0;
  std::vector<double> ms;
  for (size_t i = 0; i < count; ++i) {
    const auto t = Clock::now();
    if (!rig.RoundTrip()) return 0;
    ms.push_back(SecondsSince(t) * 1e3);
  }
  return Percentile(ms, 0.5);
}

// ---- figures -----------------------------------------------------------------

// Calls per second of `sessions` sessions running `call` for `seconds`;
// 0 with `error` when a call fails.
template <class Call>
double Rate(const Run &run, int sessions, double seconds, Call call, std::string &error) {
  std::vector<ApiSession *> logged(size_t(sessions), nullptr);
  for (ApiSession *&s : logged)
    if (!(s = Connect(run))) {
      error = "logon failed: " + LastError(nullptr);
      for (ApiSession *t : logged)
        if (t) Sett_Disconnect(t);
      return 0;
    }
  std::atomic<bool> go{false}, failed{false};
  std::atomic<uint64_t> done{0};
  std::string firstError;
  std::vector<std::thread> threads;
  Clock::time_point begin;
  for (int t = 0; t < sessions; ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (uint32_t n = 0; SecondsSince(begin) < seconds && !failed; ++n) {
        if (!call(logged[size_t(t)], uint32_t(t), n)) {
          if (!failed.exchange(true)) firstError = LastError(logged[size_t(t)]);
          return;
        }
        ++done;
      }
    });
  begin = Clock::now();
  go = true;
  for (std::thread &t : threads) t.join();
  const double elapsed = SecondsSince(begin);
  for (ApiSession *s : logged) Sett_Disconnect(s);
  if (failed) {
    error = firstError;
    return 0;
  }
  return double(done) / elapsed;
}

bool CreateIn(ApiSession *session, uint32_t table, uint32_t worker, uint32_t n,
              uint32_t *newId = nullptr) {
  const std::string name = "w" + std::to_string(worker) + "-" + std::to_string(n);
  const std::string data = ObjectData(worker * 1000003u + n);
  uint32_t id = 0xFFFFFFFF;
  if (Sett_CreateObj(session, table, 0, name.c_str(), data.c_str(), &id) != 1) return false;
  if (newId) *newId = id;
  return true;
}

bool Get(ApiSession *session, uint32_t table, uint32_t id) {
  char *name = nullptr, *data = nullptr;
  uint32_t nameLength = 0, dataLength = 0;
  const bool ok =
      Sett_GetObj(session, table, id, 0, 0, &name, &nameLength, &data, &dataLength) == 1;
  Sett_FreeMem(name);
  Sett_FreeMem(data);
  return ok;
}

struct Latency {
  double p50 = 0, p99 = 0;
};

bool CreateLatency(const Run &run, size_t samples, uint32_t seed, Latency &out,
                   std::string &error) {
  ApiSession *session = Connect(run);
  if (!session) {
    error = "logon failed: " + LastError(nullptr);
    return false;
  }
  std::vector<double> ms;
  for (size_t i = 0; i < samples; ++i) {
    const auto t = Clock::now();
    if (!CreateIn(session, kLatencyTable, seed, uint32_t(i))) {
      error = LastError(session);
      Sett_Disconnect(session);
      return false;
    }
    ms.push_back(SecondsSince(t) * 1e3);
  }
  Sett_Disconnect(session);
  out.p50 = Percentile(ms, 0.5);
  out.p99 = Percentile(ms, 0.99);
  return true;
}

// An export file of `count` objects of the latency table, for an import.
bool WriteImportFile(const std::string &path, size_t count) {
  qzsettd::StoreContent content;
  content.objects.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    qzsettd::ObjectRecord r;
    r.table = kLatencyTable;
    r.id = uint32_t(i + 1);
    r.siteId = 1;
    r.name = "imported-" + std::to_string(i + 1);
    r.data = ObjectData(uint32_t(i));
    content.objects.push_back(std::move(r));
  }
  std::string xml;
  if (!qzsettd::ContentToXml(content, xml)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << xml;
  return bool(out);
}

struct ImportFigures {
  double seconds = 0;
  double worstLogon = 0;
};

// The import's time, and meanwhile another client logging on and off again
// and again: the longest of its logons.
bool TimeImport(const Run &run, const std::string &file, ImportFigures &out, std::string &error) {
  ApiSession *importer = Connect(run);
  if (!importer) {
    error = "logon failed: " + LastError(nullptr);
    return false;
  }
  std::atomic<bool> importing{true};
  double worst = 0;
  std::thread prober([&] {
    while (importing) {
      const auto t = Clock::now();
      ApiSession *s = Connect(run);
      worst = std::max(worst, SecondsSince(t));
      if (s) Sett_Disconnect(s);
    }
  });
  const auto begin = Clock::now();
  const bool ok = Sett_Import(importer, file.c_str()) == 1;
  out.seconds = SecondsSince(begin);
  importing = false;
  prober.join();
  out.worstLogon = worst;
  if (!ok) error = LastError(importer);
  Sett_Disconnect(importer);
  return ok;
}

// ---- the table -----------------------------------------------------------------

struct Row {
  std::string figure;
  double ours;
  std::string anchorName;  // empty: no anchor
  double anchor;
  std::string target;  // "" when none
  bool met;
};

void Print(const std::vector<Row> &rows) {
  std::printf("\n%-40s %12s %12s  %-34s %7s  %-8s %s\n", "figure", "ours", "anchor", "(anchor is)",
              "ratio", "target", "met");
  for (const Row &r : rows) {
    const bool anchored = !r.anchorName.empty() && r.anchor > 0;
    char anchor[32] = "-", ratio[32] = "-";
    if (anchored) {
      std::snprintf(anchor, sizeof anchor, "%.3f", r.anchor);
      std::snprintf(ratio, sizeof ratio, "%.2f", r.ours / r.anchor);
    }
    std::printf("%-40s %12.3f %12s  %-34s %7s  %-8s %s\n", r.figure.c_str(), r.ours, anchor,
                anchored ? r.anchorName.c_str() : "-", ratio,
                r.target.empty() ? "-" : r.target.c_str(),
                r.target.empty() ? "-" : (r.met ? "met" : "NOT MET"));
  }
}

std::string Count(size_t n) {
  std::string s = std::to_string(n);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
  return s;
}

int Bench(const Options &o, const std::string &folder) {
  // A throwaway service (cheap hash: logons are timed, not the hashing);
  // its folder inside the run's, so the SQLite anchor shares its disk.
  qztest::QzsettdProcess service;
  qztest::QzsettdProcess::Settings settings;
  settings.logFile = folder + "/qzsettd.log";
  settings.env["TMPDIR"] = folder;
  std::string error;
  if (!service.Start(o.qzsettd, {"--ephemeral", "--iterations", "1000", "--quiet"}, settings,
                     error)) {
    std::fprintf(stderr, "bench_service: %s\n", error.c_str());
    return 3;
  }
  const qztest::QzsettdReady &ready = service.Ready();
  Run run{ready.server, ready.user, ready.password, ready.data + "/exports"};
  const std::string dataDir = ready.data;
  setenv("QZ_REGISTRY_FILE", ready.registry.c_str(), 1);
  if (Sett_Init() != 1) {
    std::fprintf(stderr, "bench_service: Sett_Init failed\n");
    return 3;
  }
  std::printf(
      "bench_service: qzsettd on %s, data in %s; %.1f s per rate, %zu samples per latency\n",
      run.server.c_str(), dataDir.c_str(), o.seconds, o.samples);
  auto fail = [&](const char *what) {
    std::fprintf(stderr, "bench_service: %s failed: %s\n", what, error.c_str());
    return 3;
  };

  std::vector<Row> rows;
  std::printf("anchor: SQLite's durable commits ...\n");
  const double sqliteRate = SqliteCommitsPerSecond(folder + "/anchor.db", o.seconds);
  if (sqliteRate <= 0) {
    error = "cannot write " + folder + "/anchor.db";
    return fail("the SQLite anchor");
  }
  double rates[3] = {};
  const int sessionCounts[3] = {1, 8, 32};
  std::vector<uint32_t> created;  // by the first phase: the objects of the gets
  for (int i = 0; i < 3; ++i) {
    std::printf("creates with %d session(s) ...\n", sessionCounts[i]);
    rates[i] = Rate(
        run, sessionCounts[i], o.seconds,
        [&](ApiSession *s, uint32_t worker, uint32_t n) {
          uint32_t id = 0;
          if (!CreateIn(s, kThroughputTable, uint32_t(i) * 1000 + worker, n, &id)) return false;
          if (i == 0) created.push_back(id);  // one session: one thread
          return true;
        },
        error);
    if (rates[i] <= 0) return fail("the creates");
  }
  rows.push_back({"creates/s, 1 session", rates[0], "SQLite durable commits/s", sqliteRate,
                  ">= 0.5x", rates[0] >= 0.5 * sqliteRate});
  rows.push_back({"creates/s, 8 sessions", rates[1], "creates/s, 1 session", rates[0], ">= 2x",
                  rates[1] >= 2 * rates[0]});
  rows.push_back({"creates/s, 32 sessions", rates[2], "creates/s, 8 sessions", rates[1], ">= 1x",
                  rates[2] >= rates[1]});

  ApiSession *reader = Connect(run);
  if (!reader) {
    error = "logon failed: " + LastError(nullptr);
    return fail("the gets");
  }
  std::printf("gets ...\n");
  std::mt19937 pick(7);
  std::vector<double> getMs;
  for (size_t i = 0; i < o.roundTrips; ++i) {
    const uint32_t id = created[pick() % created.size()];
    const auto t = Clock::now();
    if (!Get(reader, kThroughputTable, id)) {
      error = "object " + std::to_string(id) + ": " + LastError(reader);
      return fail("the gets");
    }
    getMs.push_back(SecondsSince(t) * 1e3);
  }
  Sett_Disconnect(reader);
  const double bare = BareRoundTripMs(o.roundTrips);
  rows.push_back({"get round trip p50, ms", Percentile(getMs, 0.5),
                  "bare request round trip p50, ms", bare, "<= 3x",
                  Percentile(getMs, 0.5) <= 3 * bare});
  // What one session could reach if a create cost only a bare round trip
  // and one durable single-row commit: the bound of the first figure.
  rows.push_back({"creates/s bound: round trip + commit", 1e3 / (bare + 1e3 / sqliteRate),
                  "SQLite durable commits/s", sqliteRate, "", true});
  double getRates[2] = {};
  for (int i = 0; i < 2; ++i) {
    getRates[i] = Rate(
        run, i == 0 ? 1 : 8, o.seconds,
        [&](ApiSession *s, uint32_t worker, uint32_t n) {
          return Get(s, kThroughputTable, created[(worker * 7919 + n) % created.size()]);
        },
        error);
    if (getRates[i] <= 0) return fail("the gets");
  }
  rows.push_back({"gets/s, 1 session", getRates[0], "", 0, "", true});
  rows.push_back({"gets/s, 8 sessions", getRates[1], "gets/s, 1 session", getRates[0], "", true});

  std::printf("create latency in an empty table ...\n");
  Latency empty;
  if (!CreateLatency(run, o.samples, 1, empty, error)) return fail("the creates");
  rows.push_back({"create p50 ms, empty table", empty.p50, "", 0, "", true});
  rows.push_back({"create p99 ms, empty table", empty.p99, "", 0, "", true});

  for (size_t i = 0; i < o.imports.size(); ++i) {
    const size_t count = o.imports[i];
    const std::string file = "import-" + std::to_string(count) + ".xml";
    std::printf("import of %s objects ...\n", Count(count).c_str());
    if (!WriteImportFile(run.exportsDir + "/" + file, count)) {
      error = "cannot write " + run.exportsDir + "/" + file;
      return fail("the import file");
    }
    ImportFigures imported;
    if (!TimeImport(run, file, imported, error)) return fail("the import");
    const bool issueSize = count == 20000 || count == 100000;
    const double limit = count == 20000 ? 5 : 30;
    rows.push_back({"import of " + Count(count) + " objects, s", imported.seconds, "", 0,
                    issueSize ? (count == 20000 ? "<= 5 s" : "<= 30 s") : "",
                    imported.seconds <= limit});
    rows.push_back({"  worst logon during it, s", imported.worstLogon, "", 0, "< 1 s",
                    imported.worstLogon < 1});
    std::printf("create latency in a table of %s objects ...\n", Count(count).c_str());
    Latency full;
    if (!CreateLatency(run, o.samples, uint32_t(2 + i), full, error)) return fail("the creates");
    const bool last = i + 1 == o.imports.size();
    rows.push_back({"create p50 ms, " + Count(count) + " objects", full.p50,
                    "create p50 ms, empty table", empty.p50, last ? "<= 1.3x" : "",
                    full.p50 <= 1.3 * empty.p50});
    rows.push_back({"create p99 ms, " + Count(count) + " objects", full.p99,
                    "create p99 ms, empty table", empty.p99, "", true});
  }
  Print(rows);
  service.Stop();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (access(options.qzsettd.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_service: %s is not an executable\n", options.qzsettd.c_str());
    return 2;
  }
  const char *tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzsett-bench-service.XXXXXX";
  if (!mkdtemp(&folder[0])) {
    std::fprintf(stderr, "bench_service: cannot create a folder: %s\n", std::strerror(errno));
    return 3;
  }
  const int status = Bench(options, folder);
  if (options.keep) {
    std::printf("bench_service: folder kept: %s\n", folder.c_str());
  } else {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return status;
}
