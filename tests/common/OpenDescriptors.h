// Counts the process's open socket descriptors, to show that a failed
// connect or a close leaves none behind.
#pragma once

namespace qztest {

int OpenSocketCount();

}  // namespace qztest
