// Logon, logoff, notification flags, version and the commands the service
// does not serve, straight through the command processor.
#include "ProcessorFixture.h"
#include "QzVersion.h"
#include "core/PropertySetXml.h"

namespace qzsettd_test {
namespace {

TEST_F(ProcessorTest, LogonAnswersWithSessionValuesAndUniqueIds) {
  CPropertySetPtr a = Logon(m_alice, "alice", "alice-pw");
  ASSERT_EQ(ErrCode(a), 0u) << ErrMsg(a);
  CPropertySetPtr b = Logon(m_bob, "BOB", "bob-pw");  // names match case-insensitively
  ASSERT_EQ(ErrCode(b), 0u) << ErrMsg(b);

  EXPECT_EQ(U32(a, "UserID"), 1u);
  EXPECT_EQ(U32(b, "UserID"), 2u);
  EXPECT_EQ(U32(a, "SaveSett"), 1u);
  EXPECT_EQ(U32(a, "Reconnection"), 0u);
  EXPECT_NE(U32(a, "SessID"), 0u);
  EXPECT_NE(U32(a, "SessID"), U32(b, "SessID"));
  EXPECT_TRUE(m_alice.loggedOn);
  EXPECT_EQ(m_alice.sessId, U32(a, "SessID"));

  // "Data" is XML text that parses back into a set.
  CPropertySetPtr data =
      PropertySets::XmlToPropertySet(qz::Utf8ToUtf16(Text(a, "Data")), "RootXML");
  ASSERT_TRUE(data);
  EXPECT_EQ(Text(data, "User"), "alice");

  // Logging on again on the same connection is a new session, marked as a reconnection.
  const uint32_t first = m_alice.sessId;
  CPropertySetPtr again = Logon(m_alice, "alice", "alice-pw");
  EXPECT_EQ(ErrCode(again), 0u);
  EXPECT_NE(U32(again, "SessID"), first);
  EXPECT_EQ(U32(again, "Reconnection"), 1u);
}

TEST_F(ProcessorTest, WrongCredentialsAreRefusedWithErrorRecord) {
  struct Case {
    const char *user;
    const char *pass;
  } cases[] = {
      {"alice", "wrong"}, {"alice", ""}, {"mallory", "alice-pw"}, {"", ""}, {"alice", "bob-pw"}};
  for (const Case &c : cases) {
    qzsettd::SessionState s;
    CPropertySetPtr r = Logon(s, c.user, c.pass);
    EXPECT_EQ(ErrCode(r), 2u) << c.user << "/" << c.pass;
    EXPECT_NE(ErrMsg(r), "<absent>");
    EXPECT_EQ(U32(r, "SessID"), 0xDEADBEEFu) << "a refused logon hands out no session";
    EXPECT_FALSE(s.loggedOn);
  }
}

TEST_F(ProcessorTest, CommandsNeedLogonExceptVersion) {
  qzsettd::SessionState s;
  CPropertySetPtr r = Call(s, 9, Req().U("Table", 5).U("ID", 1));
  EXPECT_EQ(ErrCode(r), 1u);
  r = Call(s, 634, Req());
  EXPECT_EQ(ErrCode(r), 0u);
  EXPECT_EQ(U32(r, "Maj"), 15u);
  EXPECT_EQ(U32(r, "Bld"), qz::kVersionBuild);
  EXPECT_EQ(U32(r, "FreshInstall"), 1u);
}

TEST_F(ProcessorTest, UnknownCommandsGetAnErrorReply) {
  Logon(m_alice, "alice", "alice-pw");
  for (uint16_t command : {0, 1, 96, 422, 652, 9999, 65535}) {
    CPropertySetPtr r = Call(m_alice, command, Req());
    EXPECT_EQ(ErrCode(r), 3u) << command;
  }
  // Unknown even without a logon: the error says what is wrong.
  qzsettd::SessionState anonymous;
  EXPECT_EQ(ErrCode(Call(anonymous, 777, Req())), 3u);
}

TEST_F(ProcessorTest, LogoffEndsTheSessionAndItsLocks) {
  Logon(m_alice, "alice", "alice-pw");
  Logon(m_bob, "bob", "bob-pw");
  const uint32_t id = Create(m_alice, 5, "obj");
  ASSERT_EQ(ErrCode(Call(m_alice, 35, Req().U("Table", 5).U("ID", id))), 0u);

  // Someone else's session cannot be logged off.
  EXPECT_EQ(ErrCode(Call(m_bob, 64, Req().U("SessID", m_alice.sessId))), 11u);
  EXPECT_EQ(ErrCode(Call(m_alice, 64, Req().U("SessID", 0))), 0u);
  EXPECT_FALSE(m_alice.loggedOn);
  EXPECT_EQ(ErrCode(Call(m_alice, 9, Req().U("Table", 5).U("ID", id))), 1u);
  EXPECT_EQ(ErrCode(Call(m_bob, 35, Req().U("Table", 5).U("ID", id))), 0u);
}

TEST_F(ProcessorTest, ChangeNotifAddsAndRemovesFlags) {
  Logon(m_alice, "alice", "alice-pw", 1);
  EXPECT_EQ(ErrCode(Call(m_alice, 82, Req().U("AddNotif", 6).U("RemoveNotif", 1))), 0u);
  EXPECT_EQ(m_alice.flagsNotif, 6u);
}

}  // namespace
}  // namespace qzsettd_test
