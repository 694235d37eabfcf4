// A qzsettd started for one test with --ephemeral: its own data folder, an
// account, a free loopback port, and a registry file through which clients
// trust its self-signed certificate by pin; all removed when it stops.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "common/QzsettdProcess.h"
#include "common/TempDir.h"
#include "tools/ChildProcess.h"

namespace qztest {

std::string QzsettctlPath();
std::string QzsettdPath();

class QzsettdService {
 public:
  static constexpr const char *kUser = "admin";

  QzsettdService() = default;
  QzsettdService(const QzsettdService &) = delete;
  QzsettdService &operator=(const QzsettdService &) = delete;

  bool Start(std::string &why);

  const std::string &Server() const { return process_.Ready().server; }  // 127.0.0.1:PORT
  const std::string &Password() const { return process_.Ready().password; }
  const std::string &Folder() const { return folder_.Path(); }  // for a test's own files
  const std::string &DataDir() const { return process_.Ready().data; }
  const std::string &RegistryFile() const { return process_.Ready().registry; }

  // What a client process needs: registry file, user and password.
  std::map<std::string, std::string> ClientEnv() const;

 private:
  TempDir folder_;  // holds the service's folder too (TMPDIR)
  QzsettdProcess process_;
};

// Runs qzsettctl with --server of the service (when given) and its environment.
ProcessResult RunCtl(const QzsettdService *service, std::vector<std::string> args,
                     const std::string &input = std::string(),
                     const std::map<std::string, std::string> &moreEnv = {});

// A test with its own service, and qzsettctl run against it.
class CtlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(service_.Start(why)) << why;
  }

  ProcessResult Ctl(std::vector<std::string> args, const std::string &input = std::string(),
                    const std::map<std::string, std::string> &env = {}) {
    return RunCtl(&service_, std::move(args), input, env);
  }

  QzsettdService service_;
};

// First element named name anywhere in an XML text; its text, or "" when absent.
std::string XmlField(const std::string &xml, const std::string &name);
bool XmlHasElement(const std::string &xml, const std::string &name);

}  // namespace qztest
