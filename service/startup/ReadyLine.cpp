#include "startup/ReadyLine.h"

#include <nlohmann/json.hpp>

namespace qzsettd {

std::string ReadyLineText(const ReadyLine &line) {
  nlohmann::ordered_json j;
  j["server"] = line.server;
  if (!line.user.empty()) j["user"] = line.user;
  if (!line.password.empty()) j["password"] = line.password;
  j["pin"] = line.pin;
  if (!line.registry.empty()) j["registry"] = line.registry;
  j["data"] = line.data;
  j["pid"] = line.pid;
  // Replaced, not refused: a folder name that is not UTF-8 must not stop the line.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string ServerAddress(const std::string &host, uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace qzsettd
