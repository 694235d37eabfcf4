// The check after the load: with a fresh session after the last SIGKILL and
// restart, every acknowledged write must be there and whole, and nothing
// there that was never written or only half written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qzsett.h"
#include "soak_run/SoakWorkload.h"

namespace qzsoak {

struct CheckResult {
  uint64_t objectsChecked = 0;
  uint64_t ackedWritesChecked = 0;
  uint64_t uncertainLanded = 0;
  uint64_t uncertainLost = 0;
  std::vector<std::string> violations;
  bool incomplete = false;  // a call failed: the check could not finish
};

void CheckAfterLoad(ApiSession *session, const std::vector<std::unique_ptr<Worker>> &workers,
                    CheckResult &result);

}  // namespace qzsoak
