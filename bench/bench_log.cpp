// Cost of logging: a dropped message must cost a level check only, and a
// written line one formatted UTF-16 append under the lock.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"
#include "support/Log.h"
#include "support/Logger.h"

namespace {

void BM_DroppedTrace(benchmark::State &state) {
  qz::LogSetTraceLevel(qz::kLogInfo);
  const char *text = "payload";
  for (auto _ : state) benchmark::DoNotOptimize(qz::LogTrace("trace %s %d", text, 42));
}
BENCHMARK(BM_DroppedTrace);

void BM_DroppedMessage(benchmark::State &state) {
  qz::LogSetFileLevel(qz::kLogInfo);
  qz::LogSetTraceLevel(qz::kLogInfo);
  for (auto _ : state)
    benchmark::DoNotOptimize(qz::LogMessage(qz::kLogDebug, 0, 1, "debug %d", 42));
}
BENCHMARK(BM_DroppedMessage);

void BM_WrittenLine(benchmark::State &state) {
  // mkdtemp fills in the trailing XXXXXX in place, so the template has to be a writable array
  // rather than a string literal.
  char folder[] = "/tmp/qzbench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temp folder");
    return;
  }
  std::string path = std::string(folder) + "/bench.txt";
  // The process id in the name keeps the shared block and the lock file of runs in parallel
  // processes apart.
  std::string name = "bench" + std::to_string(getpid());
  {
    qz::Logger logger;
    logger.SetFileLevel(qz::kLogInfo);
    logger.ConfigureFileOutput(path, name);
    for (auto _ : state)
      logger.Message(qz::kLogInfo, 0x22, 7, "request %d answered in %d ms\n", 1234, 56);
    // The shared block is removed inside the scope, while the logger still exists to report its
    // name.
    qz::SharedMemory::Remove(logger.SharedBlockName());
  }
  // The lock file is derived from the same name as the one passed to ConfigureFileOutput.
  unlink(qz::NamedMutex::LockFilePath("QzLogging {218202E0-8DD0-4a9f-A8E0-DA2F386262B4}" + name)
             .c_str());
  unlink(path.c_str());
  // rmdir succeeds only on an empty folder, so both files are unlinked before it.
  rmdir(folder);
}
BENCHMARK(BM_WrittenLine);

}  // namespace

BENCHMARK_MAIN();
