#include "api/ConnectFailure.h"

namespace qz::api {

namespace {

struct Failure {
  bool present = false;
  int32_t code = 0;
  PropertySets::CPropertySetPtr record;
};

// Each thread's own: a connect failure is the caller's, like errno.
thread_local Failure t_failure;

}  // namespace

void RememberConnectFailure(int32_t code, const PropertySets::CPropertySetPtr &record) {
  t_failure.present = true;
  t_failure.code = code;
  t_failure.record = record;
}

void ForgetConnectFailure() { t_failure = Failure{}; }

bool LastConnectFailure(int32_t &code, PropertySets::CPropertySetPtr &record) {
  if (!t_failure.present) return false;
  code = t_failure.code;
  record = t_failure.record;
  return true;
}

}  // namespace qz::api
