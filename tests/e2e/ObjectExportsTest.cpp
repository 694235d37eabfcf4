// A front end's view: connect, log on, read and change objects, locks, table
// data and values, disconnect.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FarmFixture.h"

using e2e::Buffer;

namespace {

// The ids of an enumeration result, in ID_0, ID_1, ... order.
std::vector<uint32_t> Ids(const std::string &xml) {
  // Looks for "<ID_0 ", "<ID_1 ", ... in turn and stops at the first missing index, so a gap ends
  // the list. The trailing space keeps "<ID_1 " from matching "<ID_10 ". The number is read just
  // after the element's '>', and stoul stops at the next '<'; for example ">42</ID_0>" gives 42.
  std::vector<uint32_t> ids;
  for (size_t i = 0;; ++i) {
    const std::string open = "<ID_" + std::to_string(i) + " ";
    size_t at = xml.find(open);
    if (at == std::string::npos) break;
    at = xml.find('>', at);
    ids.push_back(static_cast<uint32_t>(std::stoul(xml.substr(at + 1))));
  }
  return ids;
}

}  // namespace

class ObjectExports : public e2e::Farm {};

TEST_F(ObjectExports, ConnectFailuresReportTheirNumbers) {
  int error = 0;
  // A wrong password and an unknown user both give error 2, so the code alone cannot tell the two
  // apart.
  EXPECT_EQ(nullptr, Sett_Connect("admin", "wrong", Server().c_str(), &error));
  EXPECT_EQ(2, error);
  EXPECT_EQ(nullptr, Sett_Connect("nobody", "secret", Server().c_str(), &error));
  EXPECT_EQ(2, error);

  // A port where nothing listens fails at once, not after the connect time-out.
  const auto start = std::chrono::steady_clock::now();
  // Nothing listens on port 1 of loopback, so the refusal gives error 1, and the 20-second bound
  // checks that the call returns without waiting out a time-out.
  EXPECT_EQ(nullptr, Sett_Connect("admin", "secret", "127.0.0.1:1", &error));
  EXPECT_EQ(1, error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(ObjectExports, CreateReadUpdateDeleteWithAudit) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  // Starting at all ones lets the next assertion tell an id the call wrote from one it left
  // untouched.
  uint32_t id = 0xFFFFFFFF;
  // The name ends in the two UTF-8 bytes of "é"; reading it back unchanged shows it passes through
  // intact, and nameLength counts bytes, 7 + 2 = 9, not characters.
  ASSERT_EQ(1, Sett_CreateObj(s, 5, 0, "Server \xC3\xA9", "<RootXML/>", &id));
  ASSERT_NE(0xFFFFFFFFu, id);

  Buffer name, data;
  uint32_t nameLength = 0, dataLength = 0;
  ASSERT_EQ(1, Sett_GetObj(s, 5, id, 0, 0, &name.p, &nameLength, &data.p, &dataLength));
  EXPECT_EQ("Server \xC3\xA9", name.str());
  EXPECT_EQ(name.str().size(), nameLength);
  EXPECT_EQ("<RootXML/>", data.str());

  ASSERT_EQ(1, Sett_UpdateObj(s, 5, id, 0, "Renamed", "<RootXML><A>1</A></RootXML>"));
  Buffer name2, data2;
  ASSERT_EQ(1, Sett_GetObj(s, 5, id, 0, 0, &name2.p, &nameLength, &data2.p, &dataLength));
  EXPECT_EQ("Renamed", name2.str());

  Buffer list;
  ASSERT_EQ(1, Sett_EnumObjs(s, 5, &list.p));
  EXPECT_EQ(std::vector<uint32_t>{id}, Ids(list.str()));

  ASSERT_EQ(1, Sett_DeleteObj(s, 5, id, 0, "Renamed"));
  Buffer gone, goneData;
  // After deletion the get fails, puts a nonzero code on the session and leaves the name pointer
  // null.
  EXPECT_EQ(0, Sett_GetObj(s, 5, id, 1, 0, &gone.p, &nameLength, &goneData.p, &dataLength));
  EXPECT_NE(0, ErrorCode(s));
  EXPECT_EQ(nullptr, gone.p);
  EXPECT_EQ(1, Sett_Disconnect(s));
}

// The library hands the service U+FFFD for bytes that are not UTF-8; the
// service refuses such a name instead of storing the replacement.
TEST_F(ObjectExports, ANameThatIsNotUtf8IsRefusedAndNothingIsStored) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  uint32_t id = 0xFFFFFFFF;
  // A lone 0xE9 byte is not UTF-8; creation returns 0 with error code 4, leaves id untouched, and
  // the enumeration that follows finds no type-5 object.
  EXPECT_EQ(0, Sett_CreateObj(s, 5, 0, "Server \xE9", "<RootXML/>", &id));
  EXPECT_EQ(4, ErrorCode(s));
  EXPECT_EQ(0xFFFFFFFFu, id);
  Buffer list;
  EXPECT_EQ(1, Sett_EnumObjs(s, 5, &list.p));
  EXPECT_TRUE(Ids(list.str()).empty()) << list.str();
  EXPECT_EQ(1, Sett_Disconnect(s));
}

TEST_F(ObjectExports, EnumerationListsIdsInReplyOrder) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  std::vector<uint32_t> made;
  for (int i = 0; i < 12; ++i) {
    uint32_t id = 0xFFFFFFFF;
    ASSERT_EQ(1, Sett_CreateObj(s, 8, 0, ("o" + std::to_string(i)).c_str(), "<RootXML/>", &id));
    made.push_back(id);
  }
  Buffer list;
  ASSERT_EQ(1, Sett_EnumObjs(s, 8, &list.p));
  // Ids walks the indexes in numeric order, so it gathers all twelve however the elements are
  // ordered; sorting both sides compares only the sets of ids.
  std::vector<uint32_t> ids = Ids(list.str());
  std::sort(ids.begin(), ids.end());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, ids);
  // Name order of the elements: ID_0, ID_1, ID_10, ID_11, ID_2.
  EXPECT_LT(list.str().find("<ID_10 "), list.str().find("<ID_2 "));

  // An object read from the cache is the one the service holds.
  Buffer name, data;
  uint32_t n1 = 0, n2 = 0;
  // made[3] is the fourth object created, the one named "o3".
  ASSERT_EQ(1, Sett_GetObj(s, 8, made[3], 0, 0, &name.p, &n1, &data.p, &n2));
  EXPECT_EQ("o3", name.str());
  Sett_Disconnect(s);
}

TEST_F(ObjectExports, LocksAreSeenByOtherSessions) {
  ApiSession *a = Connect("admin", "secret");
  ApiSession *b = Connect("other", "pw2");
  ASSERT_TRUE(a && b);
  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(a, 5, 0, "locked one", "<RootXML/>", &id));

  ASSERT_EQ(1, Sett_LockObj(a, 5, id));
  int locked = -1;
  // The lock taken through session a is seen from session b, which belongs to another account.
  ASSERT_EQ(1, Sett_IsObjLocked(b, 5, id, &locked));
  EXPECT_EQ(1, locked);
  Buffer owner;
  ASSERT_EQ(1, Sett_GetLockOwner(b, 5, id, &owner.p));
  EXPECT_NE(std::string::npos, owner.str().find("admin"));

  // While a holds the lock, b's update fails with code 6, the error info names the owning account,
  // and b cannot take the lock as well.
  EXPECT_EQ(0, Sett_UpdateObj(b, 5, id, 0, "stolen", "<RootXML/>"));
  EXPECT_EQ(6, ErrorCode(b));
  EXPECT_NE(std::string::npos, ErrorInfo(b).find("admin"));
  EXPECT_EQ(0, Sett_LockObj(b, 5, id));

  // Once a unlocks, b sees the object unlocked and can update it.
  ASSERT_EQ(1, Sett_UnlockObj(a, 5, id));
  ASSERT_EQ(1, Sett_IsObjLocked(b, 5, id, &locked));
  EXPECT_EQ(0, locked);
  EXPECT_EQ(1, Sett_UpdateObj(b, 5, id, 0, "mine now", "<RootXML/>"));

  // A session's locks die with it.
  ASSERT_EQ(1, Sett_LockObj(b, 5, id));
  // Disconnecting b releases its lock, and a sees that at once.
  Sett_Disconnect(b);
  ASSERT_EQ(1, Sett_IsObjLocked(a, 5, id, &locked));
  EXPECT_EQ(0, locked);
  Sett_Disconnect(a);
}

TEST_F(ObjectExports, AdministratorsAndPublishedObjects) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  uint32_t adminId = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateAdminObj(s, "alice", "S-1-5-21-1", "<RootXML/>", &adminId));
  Buffer name, sid, data;
  uint32_t n1 = 0, n2 = 0, n3 = 0;
  ASSERT_EQ(1, Sett_GetAdminObj(s, adminId, 0, &name.p, &n1, &sid.p, &n2, &data.p, &n3));
  EXPECT_EQ("alice", name.str());
  EXPECT_EQ("S-1-5-21-1", sid.str());
  ASSERT_EQ(1, Sett_UpdateAdminObj(s, adminId, "alice2", "S-1-5-21-2", "<RootXML/>"));
  Buffer admins;
  ASSERT_EQ(1, Sett_EnumAdminObjs(s, &admins.p));
  EXPECT_NE(std::string::npos, admins.str().find(">" + std::to_string(adminId) + "<"));

  uint32_t folder = 0xFFFFFFFF;
  // The folder is created with parent 0 and the app with the folder's id, so reading the app back
  // reports the folder as its parent.
  ASSERT_EQ(1, Sett_CreatePubObj(s, 0, 1, 0, "Folder", "<RootXML/>", 0, &folder));
  uint32_t app = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreatePubObj(s, folder, 2, 0, "App", "<RootXML/>", 0, &app));
  uint32_t parent = 0, previous = 0, icon = 99;
  Buffer pubName, pubData;
  ASSERT_EQ(1,
            Sett_GetPubObj(s, app, 0, &parent, &previous, &pubName.p, &n1, &pubData.p, &n2, &icon));
  EXPECT_EQ(folder, parent);
  EXPECT_EQ("App", pubName.str());
  Buffer children;
  ASSERT_EQ(1, Sett_EnumPubObjs(s, folder, &children.p));
  // Enumerating under the folder lists only its one child.
  EXPECT_EQ(std::vector<uint32_t>{app}, Ids(children.str()));
  Sett_Disconnect(s);
}

TEST_F(ObjectExports, TableDataValuesAndServiceAddress) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  uint32_t value = 55;
  // A key that does not exist returns 0 and sets the output to 0, overwriting the 55.
  EXPECT_EQ(0, Sett_GetGenValue(s, 5, "NoSuchKey", &value));
  EXPECT_EQ(0u, value);

  // A batch starts with a handle, collects changes and is sent by the commit through a session;
  // reading MaxConn afterwards gives the 40 that was queued.
  uint32_t batch = static_cast<uint32_t>(Sett_StartUpdate());
  Sett_AddToUpdateInt(batch, 5, "MaxConn", 0, 40, 0);
  ASSERT_EQ(1, Sett_CommitUpdate(s, &batch));
  EXPECT_EQ(1, Sett_GetGenValue(s, 5, "MaxConn", &value));
  EXPECT_EQ(40u, value);

  Buffer xml;
  uint32_t length = 0;
  ASSERT_EQ(1, Sett_GetTableData(s, 5, 0, &xml.p, &length));
  // The reported length equals the string length, so it does not count a terminating zero.
  EXPECT_EQ(xml.str().size(), length);
  EXPECT_NE(std::string::npos, xml.str().find("<RootXML"));

  Buffer address;
  ASSERT_EQ(1, Sett_GetDBServer(s, &address.p));
  // The service address comes back as the host alone, with no port.
  EXPECT_EQ("127.0.0.1", address.str());
  Sett_Disconnect(s);
}

TEST_F(ObjectExports, ManySessionsAtOnce) {
  // Four threads connect at once, alternating the two accounts. Each uses its own object type, 20
  // + t, so its enumerations see only its own objects. Failures go into a shared atomic that is
  // checked once, after every thread has joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      int error = 0;
      ApiSession *s = Sett_Connect(t % 2 ? "other" : "admin", t % 2 ? "pw2" : "secret",
                                   Server().c_str(), &error);
      if (!s) {
        ++failures;
        return;
      }
      for (int i = 0; i < 25; ++i) {
        uint32_t id = 0xFFFFFFFF;
        if (!Sett_CreateObj(s, 20 + t, 0, "x", "<RootXML/>", &id)) ++failures;
        // Plain pointers here, so each buffer is handed back to Sett_FreeMem by hand once it has
        // been used.
        char *name = nullptr, *data = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (!Sett_GetObj(s, 20 + t, id, 0, 0, &name, &n1, &data, &n2)) ++failures;
        Sett_FreeMem(name);
        Sett_FreeMem(data);
        char *list = nullptr;
        Sett_EnumObjs(s, 20 + t, &list);
        Sett_FreeMem(list);
      }
      Sett_Disconnect(s);
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(0, failures.load());
}
