// qzsettctl says why a session could not be opened: the library's cause, in
// words and as its code, and the exit status says which kind of failure.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "tools/QzsettdService.h"

namespace qztest {
namespace {

class CtlFailures : public CtlServiceTest {
 protected:
  // A registry file with these values under the library's key.
  std::string Registry(const std::string &values) {
    // The counter gives each call its own file, registry-1.reg then registry-2.reg, so cases in
    // one test do not overwrite each other.
    return dir_.WriteFile("registry-" + std::to_string(++files_) + ".reg",
                          "Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n" +
                              values);
  }

  // The client environment with only the registry file swapped, against the server given; enum 1
  // forces a logon.
  ProcessResult CtlAt(const std::string &server, const std::string &registry) {
    std::map<std::string, std::string> env = service_.ClientEnv();
    env["QZ_REGISTRY_FILE"] = registry;
    // nullptr with an explicit --server, so the connection goes exactly where the case says.
    return RunCtl(nullptr, {"--server", server, "enum", "1"}, "", env);
  }

  TempDir dir_;
  int files_ = 0;
};

TEST_F(CtlFailures, ConnectFailuresNameTheirCauseAndCode) {
  // The service's own registry file, so the first two cases differ only in the server they name.
  const std::string pinned = service_.RegistryFile();
  struct Case {
    const char *cause;
    std::string server;
    std::string registry;
    const char *says;
    const char *code;
  } cases[] = {
      {"refused", "127.0.0.1:1", pinned, "refused", "(error 1003)"},
      {"name not resolved", "no-such-host.invalid", pinned, "not resolved", "(error 1002)"},
      {"no trust configured", service_.Server(), Registry(""), "no trust is configured",
       "(error 1011)"},
      {"pin mismatch", service_.Server(),
       Registry("\"TlsPinSHA256\"=\"" + std::string(64, '0') + "\"\r\n"),
       "does not match \"TlsPinSHA256\"", "(error 1013)"},
      {"trust file missing", service_.Server(),
       Registry("\"TlsCAFile\"=\"" + dir_.Path() + "/none.pem\"\r\n"), "none.pem", "(error 1010)"},
  };
  // Every cause exits 3, names the server, says the cause in words and gives its own code.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cause);
    const ProcessResult r = CtlAt(c.server, c.registry);
    EXPECT_EQ(r.exitCode, 3) << Describe(r);
    EXPECT_NE(r.err.find("cannot connect to " + c.server), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.code), std::string::npos) << r.err;
    // "(error 1)" would be the generic code, which must not replace the specific one.
    EXPECT_EQ(r.err.find("(error 1)"), std::string::npos)
        << "the cause, not the category: " << r.err;
  }
}

TEST_F(CtlFailures, AMalformedServerIsBadUsage) {
  // An empty port, a port that is not a number, port 0, a port above 65535, an empty host, an
  // unclosed bracket, text after a bracket and empty brackets.
  for (const std::string server : {"127.0.0.1:", "127.0.0.1:http", "127.0.0.1:0", "127.0.0.1:65536",
                                   ":20001", "[::1", "[::1]x", "[]:1"}) {
    std::map<std::string, std::string> env = service_.ClientEnv();
    env["QZSETT_PASSWORD"] = "";  // asking for a password would already be wrong
    // A plain command and one of the catalogue, which logs on its own way.
    for (const char *command : {"enum", "sessions"}) {
      std::vector<std::string> args{"--server", server, command};
      if (std::string(command) == "enum") args.push_back("1");
      const ProcessResult r = RunCtl(nullptr, args, "", env);
      EXPECT_EQ(r.exitCode, 2) << command << " " << server << "\n" << Describe(r);
      EXPECT_NE(r.err.find("HOST:PORT"), std::string::npos) << r.err;
      // Matching "assword" catches both "Password" and "password".
      EXPECT_EQ(r.err.find("assword"), std::string::npos) << r.err;
    }
  }
}

TEST_F(CtlFailures, AWrongPasswordIsARefusalWithTheServicesWords) {
  std::map<std::string, std::string> env = service_.ClientEnv();
  env["QZSETT_PASSWORD"] = "not the password";
  // The real service with only the password wrong: the service refuses the logon, and its own code
  // 2 is passed on.
  const ProcessResult r = RunCtl(&service_, {"enum", "1"}, "", env);
  EXPECT_EQ(r.exitCode, 3) << Describe(r);
  EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(error 2)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qztest
