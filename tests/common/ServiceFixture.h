// qzsettd started inside the test process on a free loopback port, with a
// temporary data folder holding the accounts the suite names. Suites derive
// from it and add their own client side.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/TempDir.h"
#include "connection/SettServer.h"

namespace qztest {

class ServiceFixture : public ::testing::Test {
 protected:
  using AccountList = std::vector<std::pair<std::string, std::string>>;  // user, password
  explicit ServiceFixture(AccountList accounts) : m_accounts(std::move(accounts)) {}

  // Adds the accounts (with a cheap hash: hashing is not under test) and
  // starts the service with m_options.
  void SetUp() override;
  // Stops the service and unsets QZ_REGISTRY_FILE.
  void TearDown() override;

  // Options beyond the defaults, before the first start.
  virtual void Configure(qzsettd::ServerOptions &) {}
  // Starts the service with m_options as they are now, after a Stop.
  void StartServer();
  // Writes a registry file that trusts the service's certificate and points
  // QZ_REGISTRY_FILE at it, for clients built on the library.
  void TrustService();
  // "127.0.0.1:PORT"
  std::string Server() const;

  TempDir m_dir;  // the data folder
  qzsettd::ServerOptions m_options;
  qzsettd::SettServer m_server;

 private:
  AccountList m_accounts;
};

}  // namespace qztest
