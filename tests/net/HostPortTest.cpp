// The one parser of service addresses, shared by Sett_Connect and qzsettd's
// --listen; each row is an input one of them depends on.
#include <gtest/gtest.h>

#include "net/HostPort.h"

TEST(HostPort, SplitsHostAndPortOrRefuses) {
  const struct {
    const char *text;
    bool ok;
    const char *host;
    bool hasPort;
    uint16_t port;
  } cases[] = {
      {"svc.example", true, "svc.example", false, 0},
      {"127.0.0.1:20001", true, "127.0.0.1", true, 20001},
      {"h:0", true, "h", true, 0},  // qzsettd: any free port
      {"h:65535", true, "h", true, 65535},
      {"h:00080", true, "h", true, 80},
      {"[::1]:443", true, "::1", true, 443},
      {"[::1]", true, "::1", false, 0},
      {"fe80::1", true, "fe80::1", false, 0},  // bare IPv6 literal: no port
      {"h:65536", false, "", false, 0},
      {"h:", false, "", false, 0},
      {"h:+80", false, "", false, 0},
      {"h:123456", false, "", false, 0},
      {"h:8o", false, "", false, 0},
      {":80", false, "", false, 0},
      {"", false, "", false, 0},
      {"[]:80", false, "", false, 0},
      {"[::1]80", false, "", false, 0},
      {"[::1:80", false, "", false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string host;
    uint16_t port = 7;
    bool hasPort = false;
    EXPECT_EQ(c.ok, qz::ParseHostPort(c.text, host, port, hasPort));
    if (!c.ok) continue;
    EXPECT_EQ(c.host, host);
    EXPECT_EQ(c.hasPort, hasPort);
    EXPECT_EQ(c.port, port);
  }
}
