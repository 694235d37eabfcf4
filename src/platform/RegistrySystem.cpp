/*
 * Holds the system registry file path and opens registry keys from that file. RegistryFilePath
 * lets a non-empty QZ_REGISTRY_FILE environment variable replace the path.
 */
#include <cstdlib>

#include "platform/Registry.h"

namespace qz::reg {

const char *const kSystemRegistryFile = "/etc/qz/registry.reg";

std::string RegistryFilePath() {
  const char *env = std::getenv("QZ_REGISTRY_FILE");
  return (env && *env) ? env : kSystemRegistryFile;
}

std::optional<RegistryKey> RegistryKey::OpenFromSystem(const std::string &path) {
  return OpenFromFile(kSystemRegistryFile, path);
}

}  // namespace qz::reg
