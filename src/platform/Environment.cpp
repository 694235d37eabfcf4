/*
 * Copies one environment variable's text from getenv into a string.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace qz {

bool GetEnvironmentText(const char *name, std::string &value) {
  const char *text = std::getenv(name);
  if (!text) return false;
  value = text;
  return true;
}

}  // namespace qz
