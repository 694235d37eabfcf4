// The cached reads through the exports: after an enumeration of 10,000
// objects of about 2 KB each, Sett_GetObj (and Sett_GetPubObj,
// Sett_GetAdminObj, Sett_GetIcon) of each object is served from the
// session's cache without a request. Anchor: a no-op function of the same
// signature, called the same way (through a pointer into another object).
//
// Target: a cached read costs <= 2 us above its no-op. The table at the end
// puts each figure beside its anchor and the target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "qzsett/Tables.h"
#include "support/ExportsRig.h"
#include "support/ReplayPeer.h"

extern "C" {
// No-ops shaped like the exports; noinline and called through volatile
// pointers, so that each call costs what a call into the library costs.
__attribute__((noinline)) int NoopGetObj(ApiSession *, uint32_t, uint32_t, int, uint32_t, char **,
                                         uint32_t *, char **, uint32_t *) {
  return 1;
}
__attribute__((noinline)) int NoopGetPubObj(ApiSession *, uint32_t, uint32_t, uint32_t *,
                                            uint32_t *, char **, uint32_t *, char **, uint32_t *,
                                            uint32_t *) {
  return 1;
}
__attribute__((noinline)) int NoopGetAdminObj(ApiSession *, uint32_t, int, char **, uint32_t *,
                                              char **, uint32_t *, char **, uint32_t *) {
  return 1;
}
__attribute__((noinline)) int NoopGetIcon(ApiSession *, uint32_t, int, char **, uint32_t *, char **,
                                          uint32_t *) {
  return 1;
}
}

namespace {

using qzbench::ExportsRig;
using qzbench::ObjectKind;

constexpr uint32_t kObjects = 10000;
constexpr size_t kObjectBytes = 2048;
constexpr uint32_t kTable = qzsett::kTableVdiTemplates;

struct Read {
  const char *name;
  uint16_t enumCommand;
  ObjectKind kind;
  // One read of id; true when it came with data. real: the export or its no-op.
  bool (*call)(ApiSession *, uint32_t id, bool real);
  // Refills the cache.
  bool (*enumerate)(ApiSession *);
};

template <class F>
F *Volatile(F *f) {
  F *volatile p = f;
  return p;
}

bool GetObj(ApiSession *s, uint32_t id, bool real) {
  char *name = nullptr, *data = nullptr;
  uint32_t nameLength = 0, dataLength = 0;
  const int ok = Volatile(real ? &Sett_GetObj : &NoopGetObj)(s, kTable, id, 0, 0, &name,
                                                             &nameLength, &data, &dataLength);
  Sett_FreeMem(name);
  Sett_FreeMem(data);
  return ok && (!real || dataLength > 0);
}

bool GetPubObj(ApiSession *s, uint32_t id, bool real) {
  char *name = nullptr, *data = nullptr;
  uint32_t parent = 0, previous = 0, icon = 0, nameLength = 0, dataLength = 0;
  const int ok = Volatile(real ? &Sett_GetPubObj : &NoopGetPubObj)(
      s, id, 0, &parent, &previous, &name, &nameLength, &data, &dataLength, &icon);
  Sett_FreeMem(name);
  Sett_FreeMem(data);
  return ok && (!real || dataLength > 0);
}

bool GetAdminObj(ApiSession *s, uint32_t id, bool real) {
  char *name = nullptr, *sid = nullptr, *data = nullptr;
  uint32_t nameLength = 0, sidLength = 0, dataLength = 0;
  const int ok = Volatile(real ? &Sett_GetAdminObj : &NoopGetAdminObj)(
      s, id, 0, &name, &nameLength, &sid, &sidLength, &data, &dataLength);
  Sett_FreeMem(name);
  Sett_FreeMem(sid);
  Sett_FreeMem(data);
  return ok && (!real || dataLength > 0);
}

bool GetIcon(ApiSession *s, uint32_t id, bool real) {
  char *bytes = nullptr, *md5 = nullptr;
  uint32_t length = 0, md5Length = 0;
  const int ok =
      Volatile(real ? &Sett_GetIcon : &NoopGetIcon)(s, id, 0, &bytes, &length, &md5, &md5Length);
  Sett_FreeMem(bytes);
  Sett_FreeMem(md5);
  return ok && (!real || length > 0);
}

template <int (*Enum)(ApiSession *, char **)>
bool EnumNoArg(ApiSession *s) {
  char *xml = nullptr;
  const int ok = Enum(s, &xml);
  Sett_FreeMem(xml);
  return ok == 1;
}

bool EnumObjs(ApiSession *s) {
  char *xml = nullptr;
  const int ok = Sett_EnumObjs(s, kTable, &xml);
  Sett_FreeMem(xml);
  return ok == 1;
}

bool EnumPubObjs(ApiSession *s) {
  char *xml = nullptr;
  const int ok = Sett_EnumPubObjs(s, 0, &xml);
  Sett_FreeMem(xml);
  return ok == 1;
}

const Read kReads[] = {
    {"Sett_GetObj", 15, ObjectKind::kPlain, GetObj, EnumObjs},
    {"Sett_GetPubObj", 48, ObjectKind::kPublished, GetPubObj, EnumPubObjs},
    {"Sett_GetAdminObj", 84, ObjectKind::kAdmin, GetAdminObj, EnumNoArg<Sett_EnumAdminObjs>},
    {"Sett_GetIcon", 71, ObjectKind::kIcon, GetIcon, EnumNoArg<Sett_EnumIcons>},
};

struct Figures {
  double cachedNs = 0;
  double noopNs = 0;
};
std::map<std::string, Figures> g_figures;

void BM_Read(benchmark::State &state, const Read &read, bool real) {
  ExportsRig &rig = ExportsRig::Shared();
  if (!rig.ok()) {
    state.SkipWithError("no session with the replaying peer");
    return;
  }
  static std::map<uint16_t, bool> prepared;
  if (!prepared[read.enumCommand]) {
    rig.Peer().SetReply(read.enumCommand,
                        qzbench::MakeEnumerationReply(kObjects, kObjectBytes, read.kind));
    prepared[read.enumCommand] = true;
  }
  ApiSession *session = rig.Session();
  uint32_t id = kObjects + 1;
  for (auto _ : state) {
    if (id > kObjects) {
      // Each entry is served once: refill the cache, untimed.
      state.PauseTiming();
      const bool refilled = !real || read.enumerate(session);
      state.ResumeTiming();
      if (!refilled) {
        state.SkipWithError(("enumeration failed, " + rig.LastError()).c_str());
        break;
      }
      id = 1;
    }
    if (!read.call(session, id++, real)) {
      state.SkipWithError("a read did not come from the cache");
      break;
    }
  }
}

void PrintSummary() {
  qzbench::SummaryTable table({"read", "no-op ns", "cached ns", "above no-op us", "target", "met"});
  for (const Read &read : kReads) {
    auto it = g_figures.find(read.name);
    if (it == g_figures.end() || it->second.cachedNs == 0) {
      table.AddRow({read.name, "-", "failed", "-", "<= 2.00", "no"});
      continue;
    }
    const double above = (it->second.cachedNs - it->second.noopNs) / 1000;
    table.AddRow({read.name, qzbench::Fixed(it->second.noopNs, 1),
                  qzbench::Fixed(it->second.cachedNs, 1), qzbench::Fixed(above, 2), "<= 2.00",
                  above <= 2.0 ? "yes" : "no"});
  }
  table.Print(
      "Cached reads against a no-op of the same signature (CPU time of the calling thread)",
      "each read: the export of one cached object of " + std::to_string(kObjectBytes) +
          " bytes of data (out of " + std::to_string(kObjects) +
          ") and Sett_FreeMem of its buffers; the no-op is called and its (null) buffers freed "
          "the same way.");
}

// Keeps the per-read time of each run for the table.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const std::string name = run.benchmark_name();
      // The calling thread's CPU time: everything a cached read does runs on
      // it, and on a shared machine wall time also counts waiting for a core.
      const double ns = run.GetAdjustedCPUTime();  // in the run's unit: ns
      for (const Read &read : kReads) {
        const std::string base = std::string("BM_") + read.name;
        if (name.rfind(base + "/cached", 0) == 0) g_figures[read.name].cachedNs = ns;
        if (name.rfind(base + "/noop", 0) == 0) g_figures[read.name].noopNs = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  for (const Read &read : kReads) {
    const std::string base = std::string("BM_") + read.name;
    benchmark::RegisterBenchmark((base + "/noop").c_str(), BM_Read, read, false);
    benchmark::RegisterBenchmark((base + "/cached").c_str(), BM_Read, read, true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (!g_figures.empty()) PrintSummary();
  return 0;
}
