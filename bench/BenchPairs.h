// Times an operation and its anchor alternately in one loop, so both see the
// same machine, and reports what a reader needs without other context:
//   ours_ms    best time of our operation (thread CPU time)
//   anchor_ms  best time of the anchor
//   ratio      ours_ms / anchor_ms (below 1: faster than the anchor)
//   target     the ratio the operation is meant to stay within
// The benchmark's own Time column is the time of one timed stretch of ours
// (reps operations; see below).
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <ctime>

namespace qzbench {

inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// prepare runs untimed before each of the two. Short operations run reps
// times per timed stretch (the clock costs about a microsecond to read);
// times are per operation.
template <class Ours, class Anchor, class Prepare>
void TimePair(benchmark::State &state, Ours &&ours, Anchor &&anchor, double target,
              Prepare &&prepare, int reps = 1) {
  double bestOurs = 1e30;
  double bestAnchor = 1e30;
  for (auto _ : state) {
    prepare();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < reps; ++i) anchor();
    const double t1 = ThreadSeconds();
    prepare();
    const double t2 = ThreadSeconds();
    for (int i = 0; i < reps; ++i) ours();
    const double t3 = ThreadSeconds();
    state.SetIterationTime(t3 - t2);  // one iteration is reps operations
    if (t1 - t0 < bestAnchor) bestAnchor = t1 - t0;
    if (t3 - t2 < bestOurs) bestOurs = t3 - t2;
  }
  state.counters["ours_ms"] = bestOurs / reps * 1e3;
  state.counters["anchor_ms"] = bestAnchor / reps * 1e3;
  state.counters["ratio"] = bestOurs / bestAnchor;
  state.counters["target"] = target;
}

template <class Ours, class Anchor>
void TimePair(benchmark::State &state, Ours &&ours, Anchor &&anchor, double target, int reps = 1) {
  TimePair(
      state, ours, anchor, target, [] {}, reps);
}

// Keeps freed heap mapped, so that neither side is timed for the kernel
// handing the same pages back again (on a virtual machine a page fault can
// cost more than the work on the page), and says so in the output.
inline void KeepHeapMapped() {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::AddCustomContext("heap", "kept mapped: page faults of reused memory are not timed");
  benchmark::AddCustomContext(
      "times", "thread CPU time, best of the iterations; ratio = ours_ms / anchor_ms");
}

}  // namespace qzbench

// A main that keeps the heap mapped before any benchmark runs.
#define QZ_BENCHMARK_MAIN()                                           \
  int main(int argc, char **argv) {                                   \
    qzbench::KeepHeapMapped();                                        \
    benchmark::Initialize(&argc, argv);                               \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                              \
    benchmark::Shutdown();                                            \
    return 0;                                                         \
  }
