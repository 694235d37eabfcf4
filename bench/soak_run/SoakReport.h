// The figures of the load: per operation, attempts, acknowledgements, rate
// and latency; failures by error code, reconnects, notifications.
#pragma once

#include <memory>
#include <vector>

#include "soak_run/SoakOptions.h"
#include "soak_run/SoakWorkload.h"

namespace qzsoak {

void PrintFigures(const Options &o, const std::vector<std::unique_ptr<Worker>> &workers,
                  double loadSeconds, const std::vector<double> &restarts);

}  // namespace qzsoak
