/*
 * Turns the soak program's arguments into Options. Each option with a value is checked against its
 * range by ParseInt. Any unknown option, missing value or bad number makes ParseOptions fail, so
 * the caller can print kUsage.
 */
#include "soak_run/SoakOptions.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qzsoak {

const char kUsage[] =
    "usage: qzsett_soak --qzsettd PATH [--sessions N] [--seconds T] [--kills K] [--seed S] "
    "[--keep]\n"
    "                   [--service-arg ARG]...\n"
    "  --sessions N  concurrent sessions, 1 to 64 (default 4)\n"
    "  --seconds T   length of the mixed load, 5 to 3600 (default 30)\n"
    "  --kills K     SIGKILL and restart of qzsettd during the load, evenly spaced, 0 to 10\n"
    "                (default 1); one more always comes before the final check\n"
    "  --seed S      seed of the operation mix (default 1)\n"
    "  --keep        keep the data folder (qzsettd's store and logs) afterwards\n"
    "  --service-arg ARG  one more option for qzsettd (repeatable); --service-arg --in-memory\n"
    "                shows what the check reports when acknowledged writes are lost\n";

namespace {

// Accepts only a whole decimal string inside [low, high]. A null or empty text, trailing
// characters such as "64x", or an out-of-range or overflowing value returns false and leaves out
// untouched, so defaults survive.
bool ParseInt(const char *text, int low, int high, int &out) {
  char *end = nullptr;
  errno = 0;
  const long v = text ? std::strtol(text, &end, 10) : 0;
  if (!text || !*text || *end || errno || v < low || v > high) return false;
  out = int(v);
  return true;
}

}  // namespace

bool ParseOptions(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    int n = 0;
    if (a == "--qzsettd" && v) {
      o.qzsettd = v;
      ++i;
    } else if (a == "--sessions" && ParseInt(v, 1, 64, o.sessions)) {
      ++i;
    } else if (a == "--seconds" && ParseInt(v, 5, 3600, o.seconds)) {
      ++i;
    } else if (a == "--kills" && ParseInt(v, 0, 10, o.kills)) {
      ++i;
    } else if (a == "--seed" && ParseInt(v, 0, INT32_MAX, n)) {
      o.seed = uint32_t(n);
      ++i;
    } else if (a == "--service-arg" && v) {
      o.serviceArgs.push_back(v);
      ++i;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      return false;
    }
  }
  // Options may repeat and the last one wins, except --service-arg, which accumulates; without
  // --qzsettd the parse fails.
  return !o.qzsettd.empty();
}

}  // namespace qzsoak
