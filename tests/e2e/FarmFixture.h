// A reference service on loopback with two accounts, and the library set up
// to trust it by pin, driven only through the exported C functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/ServiceFixture.h"
#include "qzsett.h"

namespace e2e {

// Frees a library buffer when the test is done with it.
struct Buffer {
  char *p = nullptr;
  ~Buffer() { Sett_FreeMem(p); }
  std::string str() const { return p ? std::string(p) : std::string(); }
};

class Farm : public qztest::ServiceFixture {
 protected:
  Farm() : ServiceFixture({{"admin", "secret"}, {"other", "pw2"}}) {}

  void SetUp() override {
    ServiceFixture::SetUp();
    if (HasFatalFailure()) return;
    TrustService();
    ASSERT_EQ(1, Sett_Init());
  }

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
};

}  // namespace e2e
