// The one line qzsettd prints on standard output once it accepts
// connections, a JSON object:
//   {"server":"127.0.0.1:PORT","pin":"<hex>","data":"DIR","pid":N}
// and in the ephemeral mode also "user", "password" and "registry". Programs
// that start qzsettd read this line instead of guessing when it is up.
#pragma once

#include <cstdint>
#include <string>

namespace qzsettd {

struct ReadyLine {
  std::string server;  // HOST:PORT, [ADDR]:PORT for IPv6
  std::string pin;     // hex SHA-256 of the certificate
  std::string data;    // the data folder
  long pid = 0;
  // Empty: left out of the line (a service that did not make the account).
  std::string user;
  std::string password;
  std::string registry;
};

// The line, with its line end.
std::string ReadyLineText(const ReadyLine &line);

// "host:port", with brackets around an IPv6 address.
std::string ServerAddress(const std::string &host, uint16_t port);

}  // namespace qzsettd
