// The session against a recording peer: each operation must send exactly its
// command, keys and value types, and read exactly the listed reply values.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QzVersion.h"
#include "client/SettingsSession.h"
#include "common/TempDir.h"
#include "common/TestCertificates.h"
#include "common/TestPeer.h"
#include "platform/TextConv.h"

using namespace PropertySets;
using qz::client::CSettObj;
using qz::client::CSettUpdate;
using qz::client::IdList;
using qz::client::LogonRequest;
using qz::client::SettingsSession;
using qztest::PeerFrame;
using qztest::Result;
using qztest::TestPeer;

namespace {

// "Key:type" for every entry of a set, in entry order.
std::vector<std::string> KeysAndTypes(const CPropertySetPtr &set) {
  // A null set yields an empty list, so the comparison fails instead of dereferencing. Callers
  // compare the result with a sorted expected list, so those checks hold only if GetEntries yields
  // names in sorted order.
  std::vector<std::string> out;
  if (!set) return out;
  for (const auto &[name, value] : set->GetEntries())
    out.push_back(name + ":" + std::to_string(value.Type()));
  return out;
}

// Takes its argument by value and sorts that copy, so an expected table can be written in any
// order at the call site.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A peer that records every request and answers from a per-command script.
class RecordingService {
 public:
  using Script = std::function<CPropertySetPtr(const CPropertySetPtr &request)>;

  // The responder lambda captures this and calls Answer. m_peer is declared last, so the mutex,
  // scripts and request log are built before the peer can answer and outlive it when it is
  // destroyed first.
  RecordingService()
      : m_peer(TestPeer::Responder([this](const PeerFrame &f, const CPropertySetPtr &set) {
                 return Answer(f, set);
               }),
               TestPeer::Options{TestPeer::Mode::kTls, &qztest::TestPki::Shared().selfSigned}) {}

  // Replaces any earlier script for the same command. The lock is needed because Answer reads
  // m_scripts from the peer's side while the test installs scripts.
  void On(uint16_t command, Script script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[command] = std::move(script);
  }

  // One recorded frame: its command, its flags and the property set it carried (null if the frame
  // had none).
  struct Request {
    uint16_t command;
    uint16_t flags;
    CPropertySetPtr set;
  };
  // Returns a copy taken under the lock, so the caller can inspect it while the peer keeps
  // appending.
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  // Clears only the request log; installed scripts stay in force.
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
  }
  uint16_t Port() const { return m_peer.Port(); }

 private:
  // Records every incoming frame before answering. The script is copied out under the lock and run
  // after it is released, so a script can take its time without blocking On or Requests.
  CPropertySetPtr Answer(const PeerFrame &frame, const CPropertySetPtr &set) {
    Script script;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back({frame.command, frame.flags, set});
      auto it = m_scripts.find(frame.command);
      if (it != m_scripts.end()) script = it->second;
    }
    // A command with no script is answered with Result(0).
    return script ? script(set) : Result(0);
  }

  std::mutex m_mutex;
  std::map<uint16_t, Script> m_scripts;
  std::vector<Request> m_requests;
  TestPeer m_peer;
};

class SessionWire : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pins the test PKI's self-signed certificate so the session accepts the TLS peer that
    // RecordingService starts with that certificate.
    m_dir.TrustPin(qztest::TestPki::Shared().selfSigned.sha256Hex);
    // Default logon answer: UserID 7, SessID 99 and a typed-XML Data whose Farm element is 3. The
    // first test reads these back as UserId, SessId and LogonData.
    m_service.On(37, [](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      r->SetUInt32("UserID", 7);
      r->SetUInt32("SessID", 99);
      r->SetUInt32("SaveSett", 1);
      r->SetWString("Data",
                    u"<RootXML><Farm dt:dt=\"ui4\" "
                    u"xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">3</Farm></RootXML>");
      return r;
    });
  }
  // Clears QZ_REGISTRY_FILE so the value does not carry into later tests.
  void TearDown() override { unsetenv("QZ_REGISTRY_FILE"); }

  std::u16string Server() const {
    return u"127.0.0.1:" + qz::Utf8ToUtf16(std::to_string(m_service.Port()));
  }

  // ASSERT_* in a void helper returns only from the helper, so a failed logon is reported but the
  // test body continues. Forget drops the logon request so each test counts only its own traffic.
  void LogOn(SettingsSession &s) {
    ASSERT_TRUE(s.ConnectToService(Server()));
    ASSERT_TRUE(s.Logon({u"admin", u"secret"}));
    m_service.Forget();
  }

  // Expects exactly one recorded request. With none, it returns a value-initialised Request rather
  // than indexing an empty vector.
  RecordingService::Request Only() {
    auto requests = m_service.Requests();
    EXPECT_EQ(1u, requests.size());
    return requests.empty() ? RecordingService::Request{} : requests.front();
  }

  qztest::TempDir m_dir;
  RecordingService m_service;
};

constexpr uint32_t U32 = PS_TYPE_UINT32;
constexpr uint32_t TXT = PS_TYPE_WSTRING;

// Builds the same "key:type" text as KeysAndTypes, e.g. K("ID", U32) gives "ID:" followed by the
// numeric PS_TYPE_UINT32.
std::string K(const char *key, uint32_t type) {
  return std::string(key) + ":" + std::to_string(type);
}

}  // namespace

TEST_F(SessionWire, LogonSendsItsKeysAndKeepsWhatTheServiceSaid) {
  SettingsSession s;
  ASSERT_TRUE(s.ConnectToService(Server()));
  // Preset to 5 so the test can tell whether Logon wrote it.
  uint32_t reconnection = 5;
  LogonRequest logon{u"admin", u"secret"};
  logon.siteId = 2;
  logon.backupId = 3;
  logon.settingsId = 4;
  logon.flagsNotif = 5;
  logon.connType = 6;
  ASSERT_TRUE(s.Logon(logon, &reconnection));
  auto r = Only();
  EXPECT_EQ(37, r.command);
  // Only the two low flag bits are checked, and both must be set.
  EXPECT_EQ(3, r.flags & 3);
  // Thirteen keys go out. SessID is among them although the test never sets it, and every number
  // is UINT32 and every text is WSTRING.
  EXPECT_EQ(
      Sorted({K("SiteID", U32), K("BackupID", U32), K("SettingsID", U32), K("SessID", U32),
              K("FlagsNotif", U32), K("ConnType", U32), K("User", TXT), K("Pass", TXT),
              K("Maj", U32), K("Min", U32), K("Bld", U32), K("ComputerName", TXT), K("FQDN", TXT)}),
      KeysAndTypes(r.set));
  // The build number sent is the one compiled in from QzVersion.h.
  EXPECT_EQ(qz::kVersionBuild, r.set->Find("Bld")->Integer());
  const std::pair<const char *, uint32_t> named[] = {
      {"SiteID", 2}, {"BackupID", 3}, {"SettingsID", 4}, {"FlagsNotif", 5}, {"ConnType", 6}};
  // Each LogonRequest field set above must arrive under its own key with the same value; the key
  // is streamed into a failure message.
  for (const auto &[key, value] : named) EXPECT_EQ(value, r.set->Find(key)->Integer()) << key;
  EXPECT_EQ(u"admin", r.set->Find("User")->Wide());
  EXPECT_EQ(u"secret", r.set->Find("Pass")->Wide());
  EXPECT_TRUE(s.IsLoggedOn());
  EXPECT_EQ(7u, s.UserId());
  EXPECT_EQ(99u, s.SessId());
  EXPECT_EQ(5u, reconnection);  // absent from the reply: untouched
  ASSERT_TRUE(s.LogonData());
  // The Farm element typed ui4 in the default reply's XML comes back as the integer 3.
  EXPECT_EQ(3u, s.LogonData()->Find("Farm")->Integer());
}

TEST_F(SessionWire, WrongCredentialsKeepTheServiceErrorRecord) {
  // Result(2) is expected to already hold a nested "Result" set, which this script extends with
  // ErrInfo and ErrEx.
  m_service.On(37, [](const CPropertySetPtr &) {
    CPropertySetPtr r = Result(2);
    CPropertySetPtr info = CPropertySet::Create();
    info->SetWString("Msg", u"bad password");
    CPropertySetPtr result;
    r->GetPropertySet("Result", result);
    result->SetPropertySet("ErrInfo", info);
    result->SetUInt32("ErrEx", 12);
    return r;
  });
  SettingsSession s;
  ASSERT_TRUE(s.ConnectToService(Server()));
  EXPECT_FALSE(s.Logon({u"admin", u"wrong"}));
  EXPECT_FALSE(s.IsLoggedOn());
  // The error code is the service's Result value, 2. The error record is the ErrInfo set, so its
  // Msg is readable.
  EXPECT_EQ(2, s.ErrorCode());
  ASSERT_TRUE(s.ErrorRecord());
  EXPECT_EQ(u"bad password", s.ErrorRecord()->Find("Msg")->Wide());
}

TEST_F(SessionWire, CommandsBeforeLogonFailWithoutSending) {
  SettingsSession s;
  ASSERT_TRUE(s.ConnectToService(Server()));
  CSettObj obj;
  // Without a logon the session fails locally with code 1 and the not-authenticated text, and
  // nothing reaches the peer.
  EXPECT_FALSE(s.GetObj(5, 1, 0, 1, obj));
  EXPECT_EQ(1, s.ErrorCode());
  EXPECT_EQ(qz::client::kNotAuthenticatedText, s.ErrorRecord()->Find("Msg")->Wide());
  IdList ids{4};
  EXPECT_FALSE(s.EnumObjs(5, 0, ids));
  // A refused EnumObjs leaves the caller's list as it was, still holding the single id 4.
  EXPECT_EQ(1u, ids.size());
  EXPECT_TRUE(m_service.Requests().empty());
  // After a disconnect the session refuses again, without sending.
  ASSERT_TRUE(s.Logon({u"admin", u"secret"}));
  // After Disconnect the session is treated as logged off again, so the LockObj below is refused
  // the same way.
  s.Disconnect(0, true);
  m_service.Forget();
  EXPECT_FALSE(s.LockObj(5, 1));
  EXPECT_EQ(1, s.ErrorCode());
  EXPECT_TRUE(m_service.Requests().empty());
  // The exempt numbers pass the gate.
  EXPECT_TRUE(s.CheckAuthenticated(634));
  EXPECT_TRUE(s.CheckAuthenticated(0x10000 + 37));
}

// One row per operation: what it must send, and what it reads back.
struct OperationCase {
  // Label for SCOPED_TRACE, so a failing row names its operation.
  const char *name;
  uint16_t command;
  // Expected "key:type" list, in any order; it is sorted before comparison.
  std::vector<std::string> keys;
  // Builds the peer's reply to the case's command.
  std::function<CPropertySetPtr()> reply;
  // Calls the operation on a logged-on session and checks the outputs it read.
  std::function<void(SettingsSession &)> run;
};

TEST_F(SessionWire, EveryOperationSendsItsCommandKeysAndTypes) {
  // Turns a filler into a reply factory that starts from Result(0), so each case adds only the
  // keys it wants read back.
  auto replyWith = [](std::function<void(CPropertySetPtr &)> fill) {
    return [fill] {
      CPropertySetPtr r = Result(0);
      fill(r);
      return r;
    };
  };
  // A bare success reply, for operations whose outputs are not checked or must stay empty.
  auto plain = [] { return Result(0); };
  const std::vector<OperationCase> cases = {
      {"GetObj",
       9,
       {K("ID", U32), K("Lock", U32), K("Table", U32), K("ObjExtraInfo", U32)},
       replyWith([](CPropertySetPtr &r) {
         r->SetWString("Name", u"n");
         r->SetWString("Data", u"d");
         r->SetWString("SiteID", u"12");  // numbers may come as text
         r->SetUInt32("TimeCreate", 5);
       }),
       [](SettingsSession &s) {
         CSettObj o;
         o.Flags = 77;
         ASSERT_TRUE(s.GetObj(5, 3, 1, 1, o));
         EXPECT_EQ(u"n", o.Name);
         EXPECT_EQ(u"d", o.Data);
         // The text "12" sent under SiteID is read as the number 12.
         EXPECT_EQ(12u, o.SiteID);
         EXPECT_EQ(77u, o.Flags);  // absent: untouched
         EXPECT_EQ(5u, o.audit.TimeCreate);
       }},
      {"GetPubObj",
       46,
       {K("ID", U32), K("Lock", U32), K("DoNotGetData", U32), K("ObjExtraInfo", U32)},
       replyWith([](CPropertySetPtr &r) {
         r->SetUInt32("ParentID", 4);
         r->SetUInt32("Previous", 2);
         r->SetUInt32("IconID", 9);
       }),
       [](SettingsSession &s) {
         CSettObj o;
         uint32_t parent = 0, previous = 0, icon = 0;
         ASSERT_TRUE(s.GetPubObj(10, 0, 0, 1, o, parent, previous, icon));
         EXPECT_EQ(4u, parent);
         EXPECT_EQ(2u, previous);
         EXPECT_EQ(9u, icon);
       }},
      {"GetAdminObj",
       86,
       {K("ID", U32), K("Lock", U32), K("ObjExtraInfo", U32)},
       replyWith([](CPropertySetPtr &r) { r->SetWString("SID", u"S-1-5-21"); }),
       [](SettingsSession &s) {
         CSettObj o;
         std::u16string sid;
         ASSERT_TRUE(s.GetAdminObj(2, 0, 1, sid, o));
         EXPECT_EQ(u"S-1-5-21", sid);
       }},
      {"CreateObj",
       3,
       {K("Table", U32), K("Unlock", U32), K("SiteID", U32), K("Name", TXT), K("Data", TXT),
        K("Flags", U32)},
       replyWith([](CPropertySetPtr &r) {
         r->SetUInt32("NewObjID", 41);
         r->SetWString("AdminCreate", u"me");
         r->SetUInt32("TimeCreate", 100);
       }),
       [](SettingsSession &s) {
         CSettObj o;
         uint32_t id = 0xFFFFFFFF;  // let the service choose: no NewObjID sent
         ASSERT_TRUE(s.CreateObj(5, 1, id, o));
         // The service-chosen id 41 is written back into id. The reply's AdminCreate "me" and
         // TimeCreate 100 also land in the last-modified fields.
         EXPECT_EQ(41u, id);
         EXPECT_EQ(u"me", o.audit.AdminLastMod);
         EXPECT_EQ(100u, o.audit.TimeLastMod);
       }},
      {"CreatePubObj",
       42,
       {K("ParentID", U32), K("PubType", U32), K("Previous", U32), K("IconID", U32),
        K("SiteID", U32), K("Name", TXT), K("Data", TXT), K("Flags", U32), K("NewObjID", U32)},
       plain,
       [](SettingsSession &s) {
         CSettObj o;
         uint32_t id = 8;
         // Here id is 8 rather than 0xFFFFFFFF, and this case's expected keys include NewObjID.
         ASSERT_TRUE(s.CreatePubObj(1, 2, 0, 0, id, o));
       }},
      {"CreateAdminObj",
       88,
       {K("User", TXT), K("SID", TXT), K("Data", TXT)},
       plain,
       [](SettingsSession &s) {
         CSettObj o;
         uint32_t id = 0xFFFFFFFF;
         // With id 0xFFFFFFFF the admin create sends only User, SID and Data.
         ASSERT_TRUE(s.CreateAdminObj(u"S-1", o, id));
       }},
      {"UpdateObj",
       5,
       {K("ID", U32), K("Table", U32), K("SiteID", U32), K("Name", TXT), K("Data", TXT),
        K("Flags", U32), K("AdminCreate", TXT), K("AdminLastMod", TXT), K("TimeCreate", U32),
        K("TimeLastMod", U32), K("Unlock", U32), K("PrvSiteID", U32)},
       replyWith([](CPropertySetPtr &r) { r->SetUInt32("TimeLastMod", 300); }),
       [](SettingsSession &s) {
         CSettObj o;
         // UpdateObj sends twelve keys, including the audit fields and PrvSiteID.
         ASSERT_TRUE(s.UpdateObj(5, 3, o, 0, 2));
         EXPECT_EQ(300u, o.audit.TimeLastMod);
       }},
      {"UpdateAdminObj",
       90,
       {K("ID", U32), K("User", TXT), K("SID", TXT), K("Data", TXT)},
       plain,
       [](SettingsSession &s) {
         CSettObj o;
         ASSERT_TRUE(s.UpdateAdminObj(3, u"S-1", o));
       }},
      {"DeleteObj",
       7,
       {K("ID", U32), K("Table", U32)},
       plain,
       [](SettingsSession &s) { ASSERT_TRUE(s.DeleteObj(5, 3)); }},
      {"LockObj",
       35,
       {K("ID", U32), K("Table", U32)},
       plain,
       [](SettingsSession &s) { ASSERT_TRUE(s.LockObj(5, 3)); }},
      {"UnlockObj",
       19,
       {K("ID", U32), K("Table", U32)},
       plain,
       [](SettingsSession &s) { ASSERT_TRUE(s.UnlockObj(5, 3)); }},
      {"GetLockOwner",
       11,
       {K("ID", U32), K("Table", U32)},
       replyWith([](CPropertySetPtr &r) { r->SetString("LockOwner", "bob"); }),
       [](SettingsSession &s) {
         std::u16string owner;
         ASSERT_TRUE(s.GetLockOwner(5, 3, owner));
         // The narrow "bob" in the reply reaches the caller as the wide u"bob".
         EXPECT_EQ(u"bob", owner);
       }},
      {"EnumObjs",
       15,
       {K("Table", U32), K("SiteID", U32)},
       replyWith([](CPropertySetPtr &r) {
         CPropertySetPtr ids = CPropertySet::Create();
         ids->SetUInt32("item_0", 7);
         ids->SetUInt32("item_1", 3);
         ids->SetUInt32("item_2", 12);
         ids->SetUInt32("item_4", 99);  // after a gap: not read
         r->SetPropertySet("ID", ids);
       }),
       [](SettingsSession &s) {
         IdList ids{1, 2};
         ASSERT_TRUE(s.EnumObjs(5, 0, ids));
         // Items are read from item_0 upward until the first missing index. Here item_3 is absent,
         // so 99 is dropped, and the earlier {1, 2} is replaced rather than appended to.
         EXPECT_EQ((IdList{7, 3, 12}), ids);
       }},
      {"EnumPubObjs",
       48,
       {K("ParentID", U32)},
       plain,
       [](SettingsSession &s) {
         IdList ids{1};
         ASSERT_TRUE(s.EnumPubObjs(0, ids));
         // A reply without an ID set empties the caller's list.
         EXPECT_TRUE(ids.empty());
       }},
      {"EnumAdminObjs",
       84,
       {},
       plain,
       [](SettingsSession &s) {
         IdList ids;
         ASSERT_TRUE(s.EnumAdminObjs(ids));
       }},
      {"EnumIcons",
       71,
       {},
       plain,
       [](SettingsSession &s) {
         IdList ids;
         ASSERT_TRUE(s.EnumIcons(ids));
       }},
      {"GetIcon",
       73,
       {K("ID", U32)},
       replyWith([](CPropertySetPtr &r) {
         r->SetWString("MD5", u"abc");
         r->SetBinary("Data", "\x01\x02", 2);
       }),
       [](SettingsSession &s) {
         qz::client::IconRecord icon;
         icon.id = 4;
         // Only the icon id is sent; the reply's MD5 text and two-byte binary Data fill md5 and
         // bytes.
         ASSERT_TRUE(s.GetIcon(icon));
         EXPECT_EQ(u"abc", icon.md5);
         EXPECT_EQ((std::vector<uint8_t>{1, 2}), icon.bytes);
       }},
      {"CreateIcon",
       69,
       {K("Data", PS_TYPE_BINARY)},
       replyWith([](CPropertySetPtr &r) { r->SetUInt32("NewObjID", 31); }),
       [](SettingsSession &s) {
         uint32_t id = 0;
         // The two bytes go out as one BINARY value, and the reply's NewObjID 31 becomes the id.
         ASSERT_TRUE(s.CreateIcon("ab", 2, id));
         EXPECT_EQ(31u, id);
       }},
      {"DeleteIcon",
       75,
       {K("ID", U32)},
       plain,
       [](SettingsSession &s) { ASSERT_TRUE(s.DeleteIcon(4)); }},
      {"IsIconAlreadyThere",
       67,
       {K("MD5", TXT)},
       replyWith([](CPropertySetPtr &r) { r->SetUInt32("IconID", 6); }),
       [](SettingsSession &s) {
         uint32_t id = 0;
         ASSERT_TRUE(s.IsIconAlreadyThere(u"abc", id));
         EXPECT_EQ(6u, id);
       }},
      {"GetTableData",
       58,
       {K("Table", U32), K("SiteID", U32)},
       replyWith([](CPropertySetPtr &r) {
         CPropertySetPtr d = CPropertySet::Create();
         d->SetUInt32("X", 1);
         r->SetPropertySet("Data", d);
       }),
       [](SettingsSession &s) {
         CPropertySetPtr data;
         ASSERT_TRUE(s.GetTableData(5, 1, data));
         ASSERT_TRUE(data);
         EXPECT_EQ(1u, data->Find("X")->Integer());
       }},
      {"GetGenValue",
       24,
       {K("Table", U32), K("Key", TXT)},  // narrow text reads back as wide
       replyWith([](CPropertySetPtr &r) { r->SetUInt32("Data", 42); }),
       [](SettingsSession &s) {
         uint32_t v = 0;
         // Only Table and Key go out; the argument 9 adds no key of its own. The reply's Data 42
         // lands in v.
         ASSERT_TRUE(s.GetGenValue(5, "MaxConn", 9, v));
         EXPECT_EQ(42u, v);
       }},
      {"Export",
       62,
       {K("Path", TXT)},
       plain,
       [](SettingsSession &s) { ASSERT_TRUE(s.Export(u"out.xml")); }},
      {"Import",
       60,
       {K("Path", TXT)},
       plain,
       [](SettingsSession &s) { ASSERT_TRUE(s.Import(u"in.xml")); }},
      {"ChangeNotifications",
       82,
       {K("AddNotif", U32), K("RemoveNotif", U32)},
       plain,
       [](SettingsSession &s) { ASSERT_TRUE(s.ChangeNotifications(2, 0)); }},
  };

  // One logged-on session serves every row, so each row also shows the session still works after
  // the previous operation.
  SettingsSession s;
  LogOn(s);
  for (const OperationCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The script holds c by reference, which stays valid because cases lives until the loop ends.
    // Each row's command gets its own script.
    m_service.On(c.command, [&c](const CPropertySetPtr &) { return c.reply(); });
    c.run(s);
    auto r = Only();
    EXPECT_EQ(c.command, r.command);
    EXPECT_EQ(Sorted(c.keys), KeysAndTypes(r.set));
    // Clearing the log here lets Only in the next row see that row's single request.
    m_service.Forget();
  }
}

TEST_F(SessionWire, FailuresWriteOnlyTheOutputsTheyMayWrite) {
  SettingsSession s;
  LogOn(s);
  m_service.On(13, [](const CPropertySetPtr &) { return Result(6); });
  int32_t locked = -1;
  // Result 6 from command 13 counts as success, and locked is set to 1.
  EXPECT_TRUE(s.IsObjLocked(5, 3, locked));
  EXPECT_EQ(1, locked);

  m_service.On(13, [](const CPropertySetPtr &) { return Result(4); });
  EXPECT_FALSE(s.IsObjLocked(5, 3, locked));
  // Result 4 is a failure, yet locked is still written, here as 0.
  EXPECT_EQ(0, locked);

  m_service.On(24, [](const CPropertySetPtr &) { return Result(8); });
  uint32_t value = 1;
  EXPECT_FALSE(s.GetGenValue(5, "Missing", 0, value));
  // A failed GetGenValue zeroes its output instead of leaving the caller's 1.
  EXPECT_EQ(0u, value);

  // A reply without "Result" fails with its own cause, not the earlier one.
  m_service.On(35, [](const CPropertySetPtr &) { return CPropertySet::Create(); });
  EXPECT_FALSE(s.LockObj(5, 3));
  // The code is kErrBadReply rather than the previous operation's code, so each call resets the
  // error state.
  EXPECT_EQ(qz::client::kErrBadReply, s.ErrorCode());

  // A null icon pointer sends nothing.
  m_service.Forget();
  uint32_t id = 5;
  EXPECT_TRUE(s.CreateIcon(nullptr, 10, id));
  // CreateIcon with a null pointer returns true and leaves id at 5.
  EXPECT_EQ(5u, id);
  EXPECT_TRUE(m_service.Requests().empty());
}

namespace {

// An enumeration reply listing object 12 with its contents named name.
CPropertySetPtr EnumerationOfObject12(const char16_t *name) {
  // The reply lists id 12 in ID, and Data holds its contents under "Obj0012", the name
  // CacheEntryName gives 12.
  CPropertySetPtr r = Result(0);
  CPropertySetPtr ids = CPropertySet::Create();
  ids->SetUInt32("item_0", 12);
  r->SetPropertySet("ID", ids);
  CPropertySetPtr data = CPropertySet::Create();
  CPropertySetPtr obj = CPropertySet::Create();
  obj->SetWString("Name", name);
  data->SetPropertySet("Obj0012", obj);
  r->SetPropertySet("Data", data);
  return r;
}

CPropertySetPtr FetchedObject(const CPropertySetPtr &) {
  // Any GetObj that reaches the service reads the name "fetched", which tells it apart from a
  // cached answer.
  CPropertySetPtr r = Result(0);
  r->SetWString("Name", u"fetched");
  return r;
}

}  // namespace

TEST_F(SessionWire, AnEnumerationFeedsTheCacheOncePerObject) {
  m_service.On(15, [](const CPropertySetPtr &) { return EnumerationOfObject12(u"cached"); });
  m_service.On(9, FetchedObject);
  SettingsSession s;
  LogOn(s);
  IdList ids;
  ASSERT_TRUE(s.EnumObjs(5, 0, ids));
  m_service.Forget();

  CSettObj first, second, locked, otherTable;
  // The first read of object 12 after the enumeration comes from the cache, with no request.
  ASSERT_TRUE(s.GetObj(5, 12, 0, 1, first));
  EXPECT_EQ(u"cached", first.Name);
  EXPECT_TRUE(m_service.Requests().empty());
  // The second read of the same object goes to the service, so each cached entry is served at most
  // once.
  ASSERT_TRUE(s.GetObj(5, 12, 0, 1, second));
  EXPECT_EQ(u"fetched", second.Name);
  EXPECT_EQ(1u, m_service.Requests().size());

  // A lock or another table always asks the service.
  ASSERT_TRUE(s.EnumObjs(5, 0, ids));
  m_service.Forget();
  // Both calls go to the service, making two requests: one passes lock 1 and the other asks for
  // table 6.
  ASSERT_TRUE(s.GetObj(5, 12, 1, 1, locked));
  ASSERT_TRUE(s.GetObj(6, 12, 0, 1, otherTable));
  EXPECT_EQ(2u, m_service.Requests().size());
  EXPECT_EQ("Obj0007", qz::client::CacheEntryName(7));
  // Ids are zero-padded to four digits (7 gives "Obj0007"); wider ids are written in full.
  EXPECT_EQ("Obj123456", qz::client::CacheEntryName(123456));
}

TEST_F(SessionWire, AnEnumerationWithoutDataLeavesNothingOfTheLastTableToServe) {
  m_service.On(15, [](const CPropertySetPtr &request) {
    // Table 6 is empty: its reply has no "ID" and no "Data".
    return request->Find("Table")->Integer() == 5 ? EnumerationOfObject12(u"of table 5")
                                                  : Result(0);
  });
  m_service.On(9, FetchedObject);
  SettingsSession s;
  LogOn(s);
  IdList ids;
  ASSERT_TRUE(s.EnumObjs(5, 0, ids));
  ASSERT_TRUE(s.EnumObjs(6, 0, ids));
  // The second enumeration replaces the list from table 5 with an empty one.
  EXPECT_TRUE(ids.empty());
  m_service.Forget();
  CSettObj obj;
  // Object 12 must come from the service, showing that the table 5 cache entry was dropped by the
  // table 6 enumeration.
  ASSERT_TRUE(s.GetObj(6, 12, 0, 1, obj));
  EXPECT_EQ(u"fetched", obj.Name);
  EXPECT_EQ(1u, m_service.Requests().size());
}

TEST_F(SessionWire, BatchJobsChooseTheirActionAndCommitAsOneRequest) {
  CSettUpdate batch(0);
  CPropertySetPtr reference = CPropertySet::Create();
  reference->SetUInt32("Same", 5);
  reference->SetWString("Text", u"abc");

  // Two equal numbers give Action 4 with no Data entry, recorded as type 0 below.
  batch.AddIntJob(5, "A", 5, 5, 1, 0);                      // JobEnt0: equal to default
  batch.AddIntJob(5, "B", 5, 6, 1, 0);                      // JobEnt1: stored
  // u"abc" and u"ABC" count as different, so the text is stored with Action 2.
  batch.AddTextJob(5, "C", u"abc", u"ABC", 1, 0);           // JobEnt2: case differs
  batch.AddTextJob(5, "D", u"abc", u"abc", 1, 0);           // JobEnt3
  // The reference holds Same = 5 and the value is 5, so no job is added. The next call forces one
  // with kAddEvenIfUnchanged.
  batch.AddIntIfChanged(reference, 5, "Same", 0, 5, 1, 0);  // unchanged: no job
  batch.AddIntIfChanged(reference, 5, "Same", 0, 5, 1,
                        CSettUpdate::kAddEvenIfUnchanged);  // JobEnt4
  // This call adds no job: the count stays six and the null-set job below becomes JobEnt5.
  batch.AddTextIfChanged(reference, 5, "Text", u"", u"zzz", 2,
                         CSettUpdate::kTakeReferenceForOtherSite);
  // A null set gives Action 4 with no Data.
  batch.AddSetJob(5, "E", CPropertySetPtr(), 1, 0);  // JobEnt5
  ASSERT_EQ(6u, batch.JobCount());

  struct Expect {
    const char *job;
    uint32_t action;
    uint32_t dataType;
  } expected[] = {
      {"JobEnt0", 4, 0}, {"JobEnt1", 2, PS_TYPE_UINT32}, {"JobEnt2", 2, PS_TYPE_WSTRING},
      {"JobEnt3", 4, 0}, {"JobEnt4", 2, PS_TYPE_UINT32}, {"JobEnt5", 4, 0}};
  for (const Expect &e : expected) {
    SCOPED_TRACE(e.job);
    CPropertySetPtr job;
    ASSERT_TRUE(batch.Jobs()->GetPropertySet(e.job, job));
    EXPECT_EQ(e.action, job->Find("Action")->Integer());
    EXPECT_EQ(e.dataType, job->GetType("Data"));
    // Every job's Key is stored as a narrow STRING, whatever the value type.
    EXPECT_EQ(PS_TYPE_STRING, job->GetType("Key"));
  }
  EXPECT_EQ(6u, batch.Jobs()->Find("JobCnt")->Integer());

  SettingsSession s;
  LogOn(s);
  // The whole batch goes out as command 56 in one request.
  ASSERT_TRUE(s.CommitUpdate(batch));
  auto r = Only();
  EXPECT_EQ(56, r.command);
  // The request is the job set itself: JobEnt0 to JobEnt5 plus JobCnt.
  EXPECT_EQ(7u, r.set->Count());  // six jobs and the count

  // An empty batch sends nothing and clears an earlier failure.
  m_service.Forget();
  m_service.On(35, [](const CPropertySetPtr &) { return Result(9); });
  // Leaves a failure (Result 9) in the session so the empty commit below can show it is cleared.
  EXPECT_FALSE(s.LockObj(1, 1));
  m_service.Forget();
  // An empty batch returns true, resets the error code and record, and sends no request.
  EXPECT_TRUE(s.CommitUpdate(CSettUpdate(0)));
  EXPECT_EQ(0, s.ErrorCode());
  EXPECT_TRUE(IsEmpty(s.ErrorRecord()));
  EXPECT_TRUE(m_service.Requests().empty());
}

namespace {
// Shared between the notification callback and the test; mutex guards messages.
struct Notified {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<uint16_t, CPropertySetPtr>> messages;
};

// context is the Notified pointer given to SetNotificationCallback. Each delivered message is
// appended with its command under the lock.
void Collect(qz::CQzAsyncSocket &, uint16_t command, CPropertySetPtr &message, void *context) {
  auto *n = static_cast<Notified *>(context);
  std::lock_guard<std::mutex> lock(n->mutex);
  n->messages.emplace_back(command, message);
  n->cv.notify_all();
}
}  // namespace

TEST(SessionMessages, AcceptedMessagesReachTheCallbackAndOthersStopReading) {
  qztest::TempDir dir;
  dir.TrustPin(qztest::TestPki::Shared().selfSigned.sha256Hex);

  CPropertySetPtr note = CPropertySet::Create();
  note->SetUInt32("DBInst", 1);
  note->SetUInt32("ID", 44);
  TestPeer peer(
      [&](qztest::PeerConnection &c) {
        // This message is sent before the client has asked anything, under request id 17; the
        // callback sees that id as AsyncID.
        qztest::PeerFrame m = qztest::MakeMessage(23, note);
        m.requestId = 17;
        c.WriteFrame(m);
        // Wait for the client's first request before refusing to be understood.
        qztest::PeerFrame request;
        if (!c.ReadFrame(request)) return;
        c.WriteFrame(qztest::MakeReply(request, Result(0)));
        if (!c.ReadFrame(request)) return;
        // Command 999 is not accepted, so the client stops reading here. The notification and
        // reply that follow are never read.
        c.WriteFrame(qztest::MakeMessage(999, CPropertySet::Create()));
        c.WriteFrame(qztest::MakeMessage(23, note));  // must never be delivered
        c.WriteFrame(qztest::MakeReply(request, Result(0)));
        c.WaitForClose();
      },
      TestPeer::Options{TestPeer::Mode::kTls, &qztest::TestPki::Shared().selfSigned});

  Notified notified;
  {
    SettingsSession s;
    s.SetNotificationCallback(Collect, &notified);
    ASSERT_TRUE(s.ConnectToService(u"127.0.0.1:" + qz::Utf8ToUtf16(std::to_string(peer.Port()))));
    CPropertySetPtr reply;
    // 634 passes the logon gate; the first exchange works and the notification came before it.
    ASSERT_TRUE(
        s.RunCommand(CPropertySet::Create(), qz::REMOTESETT_CMD_GETSERVERVERSION, reply, 10000));
    {
      std::lock_guard<std::mutex> lock(notified.mutex);
      // By the time the first RunCommand returns, the early notification has been delivered
      // exactly once.
      ASSERT_EQ(1u, notified.messages.size());
      EXPECT_EQ(23, notified.messages[0].first);
      EXPECT_EQ(17u, notified.messages[0].second->Find("AsyncID")->Integer());
      EXPECT_EQ(44u, notified.messages[0].second->Find("ID")->Integer());
    }
    // After the unlisted command nothing more is read: the reply never arrives.
    EXPECT_FALSE(
        s.RunCommand(CPropertySet::Create(), qz::REMOTESETT_CMD_GETSERVERVERSION, reply, 3000));
  }
  // Checked after the session is destroyed, so the second notification, sent after 999, never
  // arrived even during teardown.
  EXPECT_EQ(1u, notified.messages.size());
  // This test uses no fixture, so it clears QZ_REGISTRY_FILE itself.
  unsetenv("QZ_REGISTRY_FILE");
}
