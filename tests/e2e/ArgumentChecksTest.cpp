// A call that fails its own argument checks records ERROR_INVALID_PARAMETER
// naming the argument, instead of leaving the previous call's error to be
// read, and sends nothing.
#include <functional>
#include <string>
#include <vector>

#include "FarmFixture.h"

using e2e::Buffer;

namespace {

// This is the code for ERROR_INVALID_PARAMETER.
constexpr int kInvalidParameter = 87;
constexpr int kNotFound = 5;  // the service's code for a missing object
// kUntouched is a sentinel pointer that is never dereferenced; it is only compared to show that no
// output was written.
char *const kUntouched = reinterpret_cast<char *>(0x1);

// Each case names the call, the argument its error record must mention, and a closure that makes
// the call with that one argument invalid.
struct ArgumentCase {
  const char *call;
  const char *argument;  // what the error record must name
  std::function<int(ApiSession *)> run;
};

}  // namespace

class ArgumentChecks : public e2e::Farm {
 protected:
  // A service failure that a later argument check must not leave in place.
  void FailOnTheService(ApiSession *s) {
    Buffer name, data;
    // The object id 424242 is expected not to exist, so this call leaves a service failure with
    // code kNotFound in the session.
    ASSERT_EQ(0, Sett_GetObj(s, 5, 424242, 0, 0, &name.p, nullptr, &data.p, nullptr));
    ASSERT_EQ(kNotFound, ErrorCode(s));
  }
};

TEST_F(ArgumentChecks, RequiredNullRecordsInvalidParameterNamingIt) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  // The id is preset to 0xFFFFFFFF so the create has to write a real id.
  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(s, 5, 0, "target", "<RootXML/>", &id));

  char *text = kUntouched;
  uint32_t n = 77;
  uint32_t noBatch = 0;
  // Each case passes nullptr for one required argument, a length of -1, or a zero batch handle.
  // The other outputs point at text and n, so the check can see whether any of them was written.
  const std::vector<ArgumentCase> cases = {
      {"GetObj", "name",
       [&](ApiSession *a) { return Sett_GetObj(a, 5, id, 1, 0, nullptr, &n, &text, &n); }},
      {"GetObj", "data",
       [&](ApiSession *a) { return Sett_GetObj(a, 5, id, 1, 0, &text, &n, nullptr, &n); }},
      {"GetPubObj", "data",
       [&](ApiSession *a) { return Sett_GetPubObj(a, 1, 0, &n, &n, &text, &n, nullptr, &n, &n); }},
      {"GetAdminObj", "sid",
       [&](ApiSession *a) { return Sett_GetAdminObj(a, 1, 1, &text, &n, nullptr, &n, &text, &n); }},
      {"CreateObj", "id",
       [&](ApiSession *a) { return Sett_CreateObj(a, 5, 0, "n", "d", nullptr); }},
      {"CreatePubObj", "id",
       [&](ApiSession *a) { return Sett_CreatePubObj(a, 0, 1, 0, "n", "d", 0, nullptr); }},
      {"CreateAdminObj", "id",
       [&](ApiSession *a) { return Sett_CreateAdminObj(a, "u", "s", "d", nullptr); }},
      {"GetLockOwner", "owner",
       [&](ApiSession *a) { return Sett_GetLockOwner(a, 5, id, nullptr); }},
      {"EnumObjs", "xml", [&](ApiSession *a) { return Sett_EnumObjs(a, 5, nullptr); }},
      {"EnumIcons", "xml", [&](ApiSession *a) { return Sett_EnumIcons(a, nullptr); }},
      {"GetIcon", "md5",
       [&](ApiSession *a) { return Sett_GetIcon(a, 1, 0, &text, &n, nullptr, &n); }},
      {"CreateIcon", "length", [&](ApiSession *a) { return Sett_CreateIcon(a, "x", -1, &n); }},
      {"GetTableData", "xml",
       [&](ApiSession *a) { return Sett_GetTableData(a, 5, 0, nullptr, &n); }},
      {"GetDBServer", "address", [&](ApiSession *a) { return Sett_GetDBServer(a, nullptr); }},
      {"CommitUpdate", "handle", [&](ApiSession *a) { return Sett_CommitUpdate(a, nullptr); }},
      {"CommitUpdate", "handle", [&](ApiSession *a) { return Sett_CommitUpdate(a, &noBatch); }},
      {"Export", "path", [&](ApiSession *a) { return Sett_Export(a, nullptr); }},
      {"Import", "path", [&](ApiSession *a) { return Sett_Import(a, nullptr); }},
  };
  for (const ArgumentCase &c : cases) {
    SCOPED_TRACE(std::string(c.call) + " without " + c.argument);
    // A fresh service failure comes before every case, so a leftover kNotFound would show if an
    // argument check did not record its own error.
    FailOnTheService(s);
    EXPECT_EQ(0, c.run(s));
    EXPECT_EQ(kInvalidParameter, ErrorCode(s));
    EXPECT_NE(ErrorInfo(s).find(std::string("Invalid argument: ") + c.argument), std::string::npos)
        << ErrorInfo(s);
    EXPECT_EQ(kUntouched, text);
    EXPECT_EQ(77u, n);
  }

  // Nothing was sent: the reads with lock 1 took no lock, no create made an object.
  ApiSession *other = Connect("other", "pw2");
  ASSERT_NE(nullptr, other);
  int locked = -1;
  // The other session must see the object as unlocked.
  ASSERT_EQ(1, Sett_IsObjLocked(other, 5, id, &locked));
  EXPECT_EQ(0, locked);
  Buffer list;
  ASSERT_EQ(1, Sett_EnumObjs(other, 5, &list.p));
  EXPECT_EQ(std::string::npos, list.str().find("ID_1")) << list.str();
  EXPECT_EQ(1, Sett_Disconnect(other));
  EXPECT_EQ(1, Sett_Disconnect(s));
}

TEST_F(ArgumentChecks, ErrorCallsKeepTheErrorTheyReportAndSuccessClearsIt) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  FailOnTheService(s);
  // GetErrorInfo and GetErrorCode with a null output fail themselves but keep the error they
  // report: the code is still kNotFound afterwards.
  EXPECT_EQ(0, Sett_GetErrorInfo(s, nullptr));
  EXPECT_EQ(0, Sett_GetErrorCode(s, nullptr));
  EXPECT_EQ(kNotFound, ErrorCode(s));

  EXPECT_EQ(0, Sett_EnumObjs(s, 5, nullptr));
  EXPECT_EQ(kInvalidParameter, ErrorCode(s));
  Buffer list;
  // A failed argument check records 87, and the next successful call resets the code to 0.
  ASSERT_EQ(1, Sett_EnumObjs(s, 5, &list.p));
  EXPECT_EQ(0, ErrorCode(s));
  EXPECT_EQ(1, Sett_Disconnect(s));
}
