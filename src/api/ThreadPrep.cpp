#include "api/ThreadPrep.h"

#include "core/PropertySetXml.h"
#include "support/CrashReport.h"

namespace qz::api {

namespace {

thread_local int t_threadPrepared = 0;

}  // namespace

void PrepareThread() {
  if (t_threadPrepared) return;
  qz::InstallCrashHandler();       // once per process, plus this thread's signal stack
  PropertySets::InitializeCom(1);  // the result is not examined
  t_threadPrepared = 1;
}

}  // namespace qz::api
