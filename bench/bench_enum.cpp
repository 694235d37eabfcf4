// An enumeration end to end through the exports: Sett_EnumObjs of N objects
// of about 2 KB each (the reply on the wire, from an in-process TLS peer
// that replays it), then Sett_GetObj of every object from the session's
// cache. Anchor: zlib inflate + pugixml parse + a walk of every node of the
// same reply bytes. Each run also records the peak resident-set growth
// over the reply's text size.
//
// Targets: library / anchor <= 2 at 1,000 objects, <= 1.5 at 10,000 and
// 100,000; peak RSS growth <= 4x the text. The table at the end puts each
// figure beside its anchor and target. Timing on a loaded machine is only
// indicative; the times are the best of the runs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <pugixml.hpp>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "qzsett/Tables.h"
#include "support/ExportsRig.h"
#include "support/ReplayPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
using qzbench::ExportsRig;
using qzbench::PeakRss;
using qzbench::PreparedReply;

constexpr uint32_t kTable = qzsett::kTableVdiTemplates;
constexpr size_t kObjectDataBytes = 2048;

// CPU time of the whole process (the library reads and parses on its own
// thread): on a shared machine it says more than wall time, which also
// counts waiting for a core. In a quiet window the two agree.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The first run of each starts from a trimmed heap, as a process's first
// enumeration does, and gives the memory figure; the times are the best of
// the runs after it, on a heap that is already mapped.
struct Side {
  double first = 0;
  double seconds = std::numeric_limits<double>::infinity();
  double cpu = std::numeric_limits<double>::infinity();
  size_t rss = 0;

  // One run's figures; with a single run, the first is also the best.
  void Add(bool isFirst, bool onlyRun, double wall, double cpuSeconds, const PeakRss &peak) {
    if (isFirst) {
      first = wall;
      rss = peak.Growth();
    }
    if (!isFirst || onlyRun) {
      seconds = std::min(seconds, wall);
      cpu = std::min(cpu, cpuSeconds);
    }
  }
  std::string Text() const {
    return qzbench::Fixed(seconds * 1e3, 1) + " (cpu " + qzbench::Fixed(cpu * 1e3, 1) + ", first " +
           qzbench::Fixed(first * 1e3, 1) + ")";
  }
};

struct Figures {
  size_t textBytes = 0;
  Side anchor;
  Side library;
  std::string failure;
};
std::map<uint32_t, Figures> g_figures;

const PreparedReply &Prepared(uint32_t count) {
  static std::map<uint32_t, std::unique_ptr<PreparedReply>> replies;
  auto &slot = replies[count];
  if (!slot) {
    slot = std::make_unique<PreparedReply>(
        qzbench::MakeEnumerationReply(count, kObjectDataBytes, qzbench::ObjectKind::kPlain));
    g_figures[count].textBytes = slot->textBytes;
  }
  return *slot;
}

// Visits every node and reads its name and value, as a consumer of the
// objects would.
size_t Walk(const pugi::xml_document &doc) {
  size_t touched = 0;
  pugi::xml_node node = doc.first_child();
  while (node) {
    touched +=
        std::char_traits<char>::length(node.name()) + std::char_traits<char>::length(node.value());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      touched += std::char_traits<char>::length(a.value());
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return touched;
}

void BM_EnumAnchor(benchmark::State &state) {
  const uint32_t count = uint32_t(state.range(0));
  const PreparedReply &reply = Prepared(count);
  Figures &figures = g_figures[count];
  bool first = true;
  for (auto _ : state) {
    PeakRss rss;
    if (first) rss.Reset();
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    {
      std::unique_ptr<char[]> text(new char[reply.textBytes]);
      uLongf size = uLongf(reply.textBytes);
      if (uncompress(reinterpret_cast<Bytef *>(text.get()), &size, reply.payload.data() + 4,
                     uLong(reply.payload.size() - 4)) != Z_OK) {
        state.SkipWithError("inflate failed");
        break;
      }
      pugi::xml_document doc;
      if (!doc.load_buffer_inplace(text.get(), size - 1)) {
        state.SkipWithError("parse failed");
        break;
      }
      benchmark::DoNotOptimize(Walk(doc));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    figures.anchor.Add(first, state.max_iterations == 1, seconds, ProcessCpuSeconds() - cpuStart,
                       rss);
    first = false;
  }
  state.counters["text_MiB"] = double(reply.textBytes) / (1 << 20);
}

void BM_EnumLibrary(benchmark::State &state) {
  const uint32_t count = uint32_t(state.range(0));
  ExportsRig &rig = ExportsRig::Shared();
  if (!rig.ok()) {
    state.SkipWithError("no session with the replaying peer");
    return;
  }
  const PreparedReply &reply = Prepared(count);
  rig.Peer().SetReply(15, reply);
  Figures &figures = g_figures[count];
  ApiSession *session = rig.Session();
  bool first = true;
  for (auto _ : state) {
    PeakRss rss;
    if (first) rss.Reset();
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    char *ids = nullptr;
    if (!Sett_EnumObjs(session, kTable, &ids)) {
      figures.failure = "Sett_EnumObjs failed, " + rig.LastError();
      state.SkipWithError(figures.failure.c_str());
      break;
    }
    Sett_FreeMem(ids);
    bool complete = true;
    for (uint32_t id = 1; id <= count; ++id) {
      char *name = nullptr, *data = nullptr;
      uint32_t nameLength = 0, dataLength = 0;
      const int ok = Sett_GetObj(session, kTable, id, 0, 0, &name, &nameLength, &data, &dataLength);
      // The replaying peer answers a get that misses the cache without data.
      complete = complete && ok && dataLength > 0;
      Sett_FreeMem(name);
      Sett_FreeMem(data);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    if (!complete) {
      figures.failure = "an object did not come from the cache";
      state.SkipWithError(figures.failure.c_str());
      break;
    }
    state.SetIterationTime(seconds);
    figures.library.Add(first, state.max_iterations == 1, seconds, cpu, rss);
    first = false;
  }
  state.counters["text_MiB"] = double(reply.textBytes) / (1 << 20);
}

// Few runs of the large ones (each is seconds long), but at least two after
// the first: one alone swings with what the heap kept from the run before.
int RunsFor(uint32_t count) { return count <= 1000 ? 20 : count <= 10000 ? 6 : 3; }

void PrintSummary() {
  qzbench::SummaryTable table({"objects", "text MiB", "anchor ms", "library ms", "ratio",
                               "cpu ratio", "target", "met", "RSS/text", "target", "met",
                               "anchor RSS/text"});
  using qzbench::Fixed;
  for (const auto &[count, f] : g_figures) {
    const double text = double(f.textBytes);
    const double target = count <= 1000 ? 2.0 : 1.5;
    const std::string anchor = std::isfinite(f.anchor.seconds) ? f.anchor.Text() : std::string("-");
    const double anchorRss = f.anchor.rss / text;
    if (!f.failure.empty() || !std::isfinite(f.library.seconds) ||
        !std::isfinite(f.anchor.seconds)) {
      table.AddRow({std::to_string(count), Fixed(text / (1 << 20), 1), anchor, "failed", "-", "-",
                    "<= " + Fixed(target, 1), "no", "-", "<= 4.0", "no", Fixed(anchorRss, 2)});
      continue;
    }
    const double ratio = f.library.seconds / f.anchor.seconds;
    const double cpuRatio = f.library.cpu / f.anchor.cpu;
    const double rssRatio = f.library.rss / text;
    table.AddRow({std::to_string(count), Fixed(text / (1 << 20), 1), anchor, f.library.Text(),
                  Fixed(ratio, 2), Fixed(cpuRatio, 2), "<= " + Fixed(target, 1),
                  ratio <= target ? "yes" : "no", Fixed(rssRatio, 2), "<= 4.0",
                  rssRatio <= 4.0 ? "yes" : "no", Fixed(anchorRss, 2)});
  }
  std::string notes =
      "library: Sett_EnumObjs + Sett_GetObj of every object from the cache (+ Sett_FreeMem), the "
      "reply\n"
      "replayed over TLS by an in-process peer; anchor: zlib uncompress + pugixml parse + walk of "
      "every\n"
      "node of the same reply bytes. ms: best wall time of the runs after the first, on a heap "
      "already\n"
      "mapped (cpu: best CPU time of the whole process, which a loaded machine disturbs less; "
      "first:\n"
      "the first run, from a trimmed heap, page faults of fresh memory included); ratio: wall, "
      "the\n"
      "target's measure in a quiet window. RSS/text: peak resident-set growth of the first run "
      "over\n"
      "the reply's text size.";
  for (const auto &[count, f] : g_figures)
    if (!f.failure.empty()) notes += "\n" + std::to_string(count) + " objects: " + f.failure;
  table.Print("Enumeration end to end against its anchor", notes);
}

}  // namespace

int main(int argc, char **argv) {
  // Freed memory stays mapped, the large text buffers included (glibc would
  // map and unmap each of them afresh), so that the runs after the first
  // really reuse the heap; the first run trims it on purpose.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (uint32_t count : {1000u, 10000u, 100000u}) {
    benchmark::RegisterBenchmark("BM_EnumAnchor", BM_EnumAnchor)
        ->Arg(count)
        ->Iterations(RunsFor(count))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_EnumLibrary", BM_EnumLibrary)
        ->Arg(count)
        ->Iterations(RunsFor(count))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_figures.empty()) PrintSummary();
  return 0;
}
