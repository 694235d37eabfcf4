// A reference service on loopback with two accounts, and the library set up
// to trust it by pin, driven only through the exported C functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/ServiceLog.h"
#include "common/TempDir.h"
#include "connection/SettServer.h"
#include "qzsett.h"
#include "startup/Accounts.h"

namespace e2e {

constexpr uint32_t kFastIterations = 1000;  // test accounts only

// Frees a library buffer when the test is done with it.
struct Buffer {
  char *p = nullptr;
  ~Buffer() { Sett_FreeMem(p); }
  std::string str() const { return p ? std::string(p) : std::string(); }
};

class Farm : public ::testing::Test {
 protected:
  void SetUp() override {
    qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
    qzsettd::Accounts accounts(m_dir.Path() + "/" + qzsettd::kAccountsFileName);
    ASSERT_TRUE(accounts.AddOrReplace("admin", "secret", kFastIterations));
    ASSERT_TRUE(accounts.AddOrReplace("other", "pw2", kFastIterations));
    qzsettd::ServerOptions options;
    options.port = 0;
    options.dataDir = m_dir.Path();
    std::string error;
    ASSERT_TRUE(m_server.Start(options, error)) << error;
    m_dir.TrustPin(m_server.CertificatePin());
    ASSERT_EQ(1, Sett_Init());
  }

  void TearDown() override {
    m_server.Stop();
    unsetenv("QZ_REGISTRY_FILE");
  }

  std::string Server() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }

  ApiSession *Connect(const char *user = "admin", const char *password = "secret") {
    int error = 12345;
    ApiSession *s = Sett_Connect(user, password, Server().c_str(), &error);
    EXPECT_NE(nullptr, s) << "error " << error;
    EXPECT_EQ(12345, error);  // success leaves the variable alone
    return s;
  }

  static int ErrorCode(ApiSession *s) {
    int code = -1;
    Sett_GetErrorCode(s, &code);
    return code;
  }

  static std::string ErrorInfo(ApiSession *s) {
    Buffer xml;
    EXPECT_EQ(1, Sett_GetErrorInfo(s, &xml.p));
    return xml.str();
  }

  qztest::TempDir m_dir;
  qzsettd::SettServer m_server;
};

}  // namespace e2e
