// The faults of the soak: SIGKILL and restart of the service during the
// load, evenly spaced over it.
#pragma once

#include <signal.h>

#include <vector>

#include "soak_run/SoakOptions.h"
#include "soak_run/SoakWorkload.h"
#include "support/ServiceProcess.h"

namespace qzsoak {

// Sleeps in small steps so that a signal cuts it short; false when interrupted.
bool SleepUntil(Clock::time_point t, const volatile sig_atomic_t *interrupted);

// The o.kills SIGKILLs and restarts (on the same port, with the same pin),
// each restart's time after its kill in `restarts`; false when a restart
// failed (said on standard error).
bool KillDuringLoad(qzbench::ServiceProcess &service, const Options &o, Clock::time_point loadStart,
                    const volatile sig_atomic_t *interrupted, std::vector<double> &restarts);

}  // namespace qzsoak
