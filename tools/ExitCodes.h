// Exit status of qzsettctl.
#pragma once

namespace qzctl {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;     // the library reported a failure
constexpr int kExitUsage = 2;      // bad command line or input file
constexpr int kExitNoSession = 3;  // could not connect or log on

}  // namespace qzctl
