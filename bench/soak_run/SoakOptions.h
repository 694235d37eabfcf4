// The soak run's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzsoak {

struct Options {
  std::string qzsettd;
  int sessions = 4;
  int seconds = 30;
  int kills = 1;
  bool keep = false;
  uint32_t seed = 1;
  std::vector<std::string> serviceArgs;  // passed on to qzsettd
};

extern const char kUsage[];

bool ParseOptions(int argc, char **argv, Options &o);

}  // namespace qzsoak
