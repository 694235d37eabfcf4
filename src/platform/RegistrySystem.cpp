#include <cstdlib>

#include "platform/Registry.h"

namespace qz::reg {

constexpr const char *kDefaultRegistryFile = "/etc/qz/registry.reg";

std::string RegistryFilePath() {
  const char *env = std::getenv("QZ_REGISTRY_FILE");
  return (env && *env) ? env : kDefaultRegistryFile;
}

std::optional<RegistryKey> RegistryKey::OpenFromSystem(const std::string &path) {
  return OpenFromFile(kDefaultRegistryFile, path);
}

}  // namespace qz::reg
