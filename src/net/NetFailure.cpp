/*
 * Formats a byte count in the largest unit that divides it exactly: 1572864 gives "1536 KiB", not
 * MiB.
 */
#include "net/NetFailure.h"

namespace qz {

std::string ByteSizeText(uint64_t bytes) {
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace qz
