/*
 * Prepares a temporary data folder: it lowers the service log to errors and writes the suite's
 * accounts into the accounts file at 1000 iterations each. It then fills the listen, port, data
 * and database options and lets the suite's Configure change them before starting. TearDown stops
 * the server and clears the registry variable that TrustService sets.
 */
#include "common/ServiceFixture.h"

#include <cstdlib>

#include "common/ServiceLog.h"
#include "startup/Accounts.h"

namespace qztest {
namespace {

constexpr uint32_t kCheapIterations = 1000;

}  // namespace

void ServiceFixture::SetUp() {
  qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
  ASSERT_FALSE(m_dir.Path().empty());
  const qzsettd::Accounts accounts(m_dir.Path() + "/" + qzsettd::kAccountsFileName);
  for (const auto &[user, password] : m_accounts)
    ASSERT_TRUE(accounts.AddOrReplace(user, password, kCheapIterations)) << user;
  m_options.listenHost = "127.0.0.1";
  // Port 0 lets the system pick a free port; StartServer then asserts a non-zero one was reported.
  m_options.port = 0;
  m_options.dataDir = m_dir.Path();
  // A file, as qzsettd keeps by default: reads then run beside the writer.
  m_options.dbFile = m_dir.Path() + "/settings.db";
  // Runs after the defaults, so a suite's changes take precedence.
  Configure(m_options);
  StartServer();
}

void ServiceFixture::TearDown() {
  m_server.Stop();
  unsetenv("QZ_REGISTRY_FILE");
}

void ServiceFixture::StartServer() {
  std::string error;
  // As a gtest fatal assertion in a helper, a failure returns only from StartServer.
  ASSERT_TRUE(m_server.Start(m_options, error)) << error;
  ASSERT_NE(m_server.Port(), 0);
}

// The pin comes from the running server, so this must follow a successful start.
void ServiceFixture::TrustService() { m_dir.TrustPin(m_server.CertificatePin()); }

std::string ServiceFixture::Server() const {
  return "127.0.0.1:" + std::to_string(m_server.Port());
}

}  // namespace qztest
