// A Windows front end's view: qzsett.dll, loaded as a front end loads it,
// against a qzsettd that runs on the Linux side of loopback. scripts/windows
// starts the service and names it in the environment:
//   QZ_REMOTE_SERVER "127.0.0.1:<port>", QZ_REMOTE_PIN its TlsPinSHA256,
//   QZ_REMOTE_PASSWORD the password of the accounts "admin" and "watcher".
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "qzsett.h"

namespace {

std::string Env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::vector<uint32_t>> calls;
};

void Record(void *userData, uint32_t action, uint32_t siteId, uint32_t table, uint32_t id) {
  auto *r = static_cast<Received *>(userData);
  std::lock_guard<std::mutex> lock(r->mutex);
  r->calls.push_back({action, siteId, table, id});
  r->cv.notify_all();
}

struct Freed {
  char *p = nullptr;
  ~Freed() { Sett_FreeMem(p); }
};

class RemoteService : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = Env("QZ_REMOTE_SERVER");
    password_ = Env("QZ_REMOTE_PASSWORD");
    ASSERT_FALSE(server_.empty())
        << "QZ_REMOTE_SERVER names no qzsettd (scripts/windows starts one)";
    // The service's pin under the application's key, as a front end's installer writes it.
    registry_ =
        std::filesystem::temp_directory_path() / ("qzremote" + std::to_string(_getpid()) + ".reg");
    std::ofstream(registry_, std::ios::binary)
        << "Windows Registry Editor Version "
           "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n"
           "\"TlsPinSHA256\"=\""
        << Env("QZ_REMOTE_PIN") << "\"\r\n";
    _putenv_s("QZ_REGISTRY_FILE", registry_.string().c_str());
    ASSERT_EQ(1, Sett_Init());
  }
  void TearDown() override {
    Sett_Shutdown();
    std::error_code ec;
    std::filesystem::remove(registry_, ec);
  }
  ApiSession *Connect(const char *user) {
    int error = 0;
    ApiSession *s = Sett_Connect(user, password_.c_str(), server_.c_str(), &error);
    if (!s) {
      Freed info;
      Sett_GetErrorInfo(nullptr, &info.p);
      ADD_FAILURE() << "connect as " << user << " failed (" << error
                    << "): " << (info.p ? info.p : "");
    }
    return s;
  }

  std::string server_, password_;
  std::filesystem::path registry_;
};

// TLS to the service, logon, create, read and delete an object; the other
// session hears of the change.
TEST_F(RemoteService, CreatesReadsAndDeletesAnObjectAndAnotherSessionHearsOfIt) {
  ApiSession *watcher = Connect("watcher");
  ApiSession *changer = Connect("admin");
  ASSERT_TRUE(watcher && changer);
  Received seen;
  ASSERT_EQ(1, Sett_SetNotifyHandler(watcher, Record, &seen));

  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(changer, 5, 0, "from windows",
                              "<RootXML><Note>h\xC3\xA9llo</Note></RootXML>", &id));
  ASSERT_NE(id, 0xFFFFFFFFu);
  {
    std::unique_lock<std::mutex> lock(seen.mutex);
    ASSERT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(20), [&] {
      return !seen.calls.empty();
    })) << "no change notification reached the other session";
    EXPECT_EQ(5u, seen.calls[0][2]);
    EXPECT_EQ(id, seen.calls[0][3]);
  }

  Freed name, data;
  uint32_t nameLength = 0, dataLength = 0;
  ASSERT_EQ(1, Sett_GetObj(watcher, 5, id, 0, 0, &name.p, &nameLength, &data.p, &dataLength));
  EXPECT_STREQ(name.p, "from windows");
  EXPECT_NE(std::string(data.p).find("h\xC3\xA9llo"), std::string::npos) << data.p;

  ASSERT_EQ(1, Sett_DeleteObj(changer, 5, id, 0, "from windows"));
  Freed gone, goneData;
  EXPECT_EQ(0, Sett_GetObj(watcher, 5, id, 0, 0, &gone.p, &nameLength, &goneData.p, &dataLength));
  int code = 0;
  Sett_GetErrorCode(watcher, &code);
  EXPECT_NE(code, 0) << "a deleted object reads as a failure with a cause";

  EXPECT_EQ(1, Sett_Disconnect(changer));
  EXPECT_EQ(1, Sett_Disconnect(watcher));
}

// A service whose certificate does not match the pin is refused.
TEST_F(RemoteService, AServiceWithAnotherPinIsNotTrusted) {
  std::ofstream(registry_, std::ios::binary | std::ios::trunc)
      << "Windows Registry Editor Version "
         "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n"
         "\"TlsPinSHA256\"=\""
      << std::string(64, '0') << "\"\r\n";
  Sett_Shutdown();
  ASSERT_EQ(1, Sett_Init());
  int error = 0;
  ApiSession *s = Sett_Connect("admin", password_.c_str(), server_.c_str(), &error);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(error, 1);
  if (s) Sett_Disconnect(s);
}

}  // namespace
