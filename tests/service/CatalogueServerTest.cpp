// Catalogue commands that need live connections: messages reaching a
// recipient's connection, and the session list following connections.
#include <chrono>
#include <thread>

#include "ProcessorFixture.h"
#include "ServiceClient.h"
#include "common/ServiceFixture.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd_test {
namespace {

using namespace qz;

class CatalogueServerTest : public qztest::ServiceFixture {
 protected:
  CatalogueServerTest() : ServiceFixture({{"alice", "alice-pw"}, {"bob", "bob-pw"}}) {}

  // Connects a new client to the fixture's server, checking the certificate pin, and logs on at
  // SiteID 1 with the computer name "HOST-" plus the user, which SessionListFollowsConnections
  // checks later. Failures are only EXPECTs, so the client is returned even when the logon did not
  // succeed.
  std::unique_ptr<ServiceClient> LogOn(const std::string &user, const std::string &pass) {
    auto client = std::make_unique<ServiceClient>();
    EXPECT_TRUE(client->Connect(m_server.Port(), m_server.CertificatePin()));
    CPropertySetPtr reply =
        client->Request(REMOTESETT_CMD_LOGON, Req()
                                                  .U("SiteID", 1)
                                                  .U("FlagsNotif", 0)
                                                  .T("User", user)
                                                  .T("Pass", pass)
                                                  .T("ComputerName", "HOST-" + user));
    EXPECT_EQ(ErrCode(reply), 0u) << user;
    return client;
  }
  // Asks alice's or bob's connection for the sessions of SiteID 0 and returns each nested set
  // under "AdminEntries" in entry order. A reply without "AdminEntries" gives an empty vector, so
  // the callers' size checks fail rather than crash.
  std::vector<CPropertySetPtr> Sessions(ServiceClient &client) {
    CPropertySetPtr r = client.Request(REMOTESETT_CMD_GETADMINSESSIONS, Req().U("SiteID", 0));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    std::vector<CPropertySetPtr> out;
    if (CPropertySetPtr entries = Nested(r, "AdminEntries"))
      for (const auto &e : entries->GetEntries()) out.push_back(e.second.NestedSet());
    return out;
  }
};

// Alice names bob in "Users" (with a trailing comma) while "UserID" is left empty; the message
// must come out as a notification frame on bob's own connection.
TEST_F(CatalogueServerTest, MessageReachesTheConnectedRecipientOnly) {
  auto alice = LogOn("alice", "alice-pw");
  auto bob = LogOn("bob", "bob-pw");
  CPropertySetPtr sent = alice->Request(
      REMOTESETT_CMD_SENDMSG,
      Req().T("Message", "back in 5").T("UserID", "").T("Users", "bob,").T("User", "alice"));
  ASSERT_EQ(ErrCode(sent), 0u) << ErrMsg(sent);

  ServerMessage message;
  // Blocks on bob's connection until a frame the server sent on its own arrives; a false return
  // stops the test before the field checks.
  ASSERT_TRUE(bob->WaitMessage(message));
  EXPECT_EQ(message.command, REMOTESETT_CMD_SENDMSG_NOTIF);
  EXPECT_EQ(Text(message.set, "FromUser"), "alice");
  EXPECT_EQ(Text(message.set, "ToUser"), "bob");
  EXPECT_EQ(Text(message.set, "Data"), "back in 5");
  // Frames of one connection arrive in order: after the reply to a later
  // request, a message to the sender would already be there.
  ASSERT_TRUE(alice->Request(REMOTESETT_CMD_GETSERVERVERSION, Req()));
  // Zero pending frames after the version reply shows alice got no copy of her own message.
  EXPECT_EQ(alice->PendingMessages(), 0u);
}

TEST_F(CatalogueServerTest, SessionListFollowsConnections) {
  auto alice = LogOn("alice", "alice-pw");
  auto bob = LogOn("bob", "bob-pw");
  std::vector<CPropertySetPtr> sessions = Sessions(*alice);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(Text(sessions[1], "ComputerName"), "HOST-bob");
  EXPECT_EQ(U32(sessions[1], "IP"), 0x7F000001u);
  EXPECT_EQ(U32(sessions[1], "UserID"), 2u);

  bob.reset();  // the connection goes without a logoff
  // The server notices the dropped connection on its own time, so the list is polled every 5 ms
  // for up to 20 seconds; the assertion below, not the loop, decides the outcome.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Sessions(*alice).size() != 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sessions = Sessions(*alice);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(Text(sessions[0], "ComputerName"), "HOST-alice");
}

}  // namespace
}  // namespace qzsettd_test
