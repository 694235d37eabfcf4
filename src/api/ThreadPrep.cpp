#include "api/ThreadPrep.h"

#include "core/PropertySetXml.h"

namespace qz::api {

namespace {

thread_local int t_threadPrepared = 0;

// Call point for the crash-report handler (support/CrashReport.h). Until that
// module is in the tree nothing is installed here.
void InstallCrashReporting() {}

}  // namespace

void PrepareThread() {
  if (t_threadPrepared) return;
  InstallCrashReporting();
  PropertySets::InitializeCom(1);  // the result is not examined
  t_threadPrepared = 1;
}

}  // namespace qz::api
