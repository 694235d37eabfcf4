// qzsettctl's catalogue commands (C++ interface) run as processes against a
// qzsettd started for the test.
#include <gtest/gtest.h>
#include <signal.h>

#include <stdlib.h>

#include <cstdio>

#include <qzsett/qzsett.hpp>

#include "tools/QzsettdService.h"

namespace qztest {
namespace {

// Pads a decimal id to ten digits after "Entry", so "42" gives "Entry0000000042"; stoul throws on
// an id that is not a number.
std::string EntryName(const std::string &id) {
  char name[24];
  std::snprintf(name, sizeof name, "Entry%010lu", std::stoul(id));
  return name;
}

// Each search restarts one character after the last match, so overlapping matches count: "aa"
// occurs twice in "aaa".
size_t Occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Logs on to the service fixture through its Ctl helper; each test gets the service and the
// objects it creates.
class CtlCatalogue : public CtlServiceTest {
 protected:
  // An object of table 1; its id as text.
  std::string Create(const std::string &name) {
    // Creates in table 1 with kSettings as data and returns the ID field of the output; callers
    // treat an empty ID as a failed create.
    const ProcessResult created = Ctl({"create", "1", "--name", name, "--data", kSettings});
    EXPECT_EQ(created.exitCode, 0) << Describe(created);
    return XmlField(created.out, "ID");
  }

  // One typed MaxSessions value of 5 under RootXML; DevicesAndObjectsPerSite reads that 5 back
  // from the nested data.
  static constexpr const char *kSettings =
      "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><MaxSessions "
      "dt:dt=\"ui4\">5</MaxSessions></RootXML>";
};

TEST(CtlCatalogueCommandLine, HelpAndBadUsageBeforeAnyLogon) {
  for (const char *command : {"version", "changelog", "messages", "send-message", "sessions",
                              "find", "site-object", "devices"}) {
    // rfind at position 0 tests that the output begins with the usage line of that very command.
    const ProcessResult help = RunCtl(nullptr, {command, "--help"});
    EXPECT_EQ(help.exitCode, 0) << command << "\n" << Describe(help);
    EXPECT_EQ(help.out.rfind(std::string("usage: qzsettctl ") + command, 0), 0u) << help.out;
  }
  const std::vector<std::vector<std::string>> bad{
      {"version", "extra"},
      {"changelog", "--since", "x"},
      {"changelog", "--count", "-1"},
      {"changelog", "--interval", "5"},  // only with --follow
      {"changelog", "--follow", "--interval", "0"},
      {"find", "1"},
      {"find", "table", "name"},
      {"send-message", "hello"},  // no recipient
      {"send-message", "hello", "--to", "ann,,bob"},
      {"send-message", "hello", "--to-id", "7,x"},
      {"site-object", "3"},  // no --site
      {"site-object", "3", "--site", "one"},
      {"sessions", "--site", "-1"},
      {"devices", "--json", "--raw"},
  };
  for (const auto &args : bad) {
    // RunCtl without a service, an empty password and an unknown user: exit 2 here means the
    // arguments were rejected before any logon.
    const ProcessResult r =
        RunCtl(nullptr, args, "", {{"QZSETT_PASSWORD", ""}, {"QZSETT_USER", "nobody"}});
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    // No mention of a password shows that no prompt or logon was reached.
    EXPECT_EQ(r.err.find("Password"), std::string::npos) << r.err;
  }
}

TEST_F(CtlCatalogue, VersionAndTheOneSessionOfTheCommand) {
  const ProcessResult fresh = Ctl({"version"});
  ASSERT_EQ(fresh.exitCode, 0) << Describe(fresh);
  EXPECT_FALSE(XmlField(fresh.out, "Maj").empty()) << fresh.out;
  // Before any object exists the install counts as fresh; the first create turns the flag to 0.
  EXPECT_EQ(XmlField(fresh.out, "FreshInstall"), "1") << fresh.out;
  ASSERT_FALSE(Create("first").empty());
  EXPECT_EQ(XmlField(Ctl({"version"}).out, "FreshInstall"), "0");

  // The command logs on once, through the C++ interface alone.
  const ProcessResult sessions = Ctl({"sessions"});
  ASSERT_EQ(sessions.exitCode, 0) << Describe(sessions);
  // A count of 1 means the command opened a single session for everything it did.
  EXPECT_EQ(XmlField(sessions.out, "Count"), "1") << sessions.out;
  EXPECT_EQ(XmlField(sessions.out, "IP"), "2130706433") << sessions.out;  // 127.0.0.1
  EXPECT_EQ(XmlField(sessions.out, "State"), "1") << sessions.out;
  EXPECT_EQ(XmlField(sessions.out, "SiteID"), "1") << sessions.out;
  const ProcessResult json = Ctl({"sessions", "--json"});
  // In JSON form each value carries its type, and the ui8 time is written as a quoted string.
  EXPECT_NE(json.out.find("\"Time\": {\"type\": \"ui8\", \"value\": \""), std::string::npos)
      << json.out;
}

TEST_F(CtlCatalogue, ChangeLogPagesThroughCreatesAndUpdates) {
  const std::string a = Create("log-a"), b = Create("log-b");
  ASSERT_FALSE(b.empty());
  ASSERT_EQ(Ctl({"update", "1", a, "--name", "log-a2", "--data", kSettings}).exitCode, 0);

  const ProcessResult all = Ctl({"changelog"});
  ASSERT_EQ(all.exitCode, 0) << Describe(all);
  // Two creates and one update give three change log entries.
  EXPECT_EQ(XmlField(all.out, "Count"), "3") << all.out;
  const std::string last = XmlField(all.out, "LastID");
  ASSERT_FALSE(last.empty());
  // Each entry is an element named after its id, so the last id names one of them.
  EXPECT_NE(all.out.find("<" + EntryName(last) + ">"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find(">log-a2<"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("<NextData>"), std::string::npos)
      << all.out;  // settings nested, not a string

  // One entry at a time: each page starts after the last one read.
  std::string since = "0";
  std::vector<std::string> names;
  for (int page = 0; page < 3; ++page) {
    // Pages of one entry: each call asks for entries after the id the previous page returned,
    // starting from 0.
    const ProcessResult one = Ctl({"changelog", "--since", since, "--count", "1"});
    ASSERT_EQ(one.exitCode, 0) << Describe(one);
    ASSERT_EQ(XmlField(one.out, "Count"), "1") << one.out;
    EXPECT_EQ(XmlField(one.out, "TableID"), "1");
    // LastID must move on every page, or the loop would read the same entry three times.
    EXPECT_NE(XmlField(one.out, "LastID"), since);
    since = XmlField(one.out, "LastID");
    names.push_back(XmlField(one.out, "Name"));
  }
  // Entries come in the order of the changes, the update last under its new name.
  EXPECT_EQ(names, (std::vector<std::string>{"log-a", "log-b", "log-a2"}));
  EXPECT_EQ(since, last);
  // Asking after the last id returns no entries and echoes that id as LastID.
  const ProcessResult none = Ctl({"changelog", "--since", last});
  ASSERT_EQ(none.exitCode, 0) << Describe(none);
  EXPECT_EQ(XmlField(none.out, "Count"), "0");
  EXPECT_EQ(XmlField(none.out, "LastID"), last);
}

TEST_F(CtlCatalogue, FollowPrintsNewChangesUntilStopped) {
  ASSERT_FALSE(Create("before").empty());
  ChildProcess follower;
  // Runs in the background polling every second, so the test can create objects while it follows.
  ASSERT_TRUE(follower.Start(
      {QzsettctlPath(), "--server", service_.Server(), "changelog", "--follow", "--interval", "1"},
      service_.ClientEnv()));
  // The start notice goes to standard error, after the entries that already existed were printed.
  ASSERT_TRUE(follower.WaitForOutput("following after entry", 60000, true)) << follower.Err();
  EXPECT_NE(follower.Out().find(">before<"), std::string::npos) << follower.Out();

  ASSERT_FALSE(Create("while-following").empty());
  ASSERT_TRUE(follower.WaitForOutput(">while-following<", 60000))
      << follower.Out() << follower.Err();
  follower.Signal(SIGINT);
  // SIGINT is how following is stopped, and it must end with exit status 0.
  const ProcessResult ended = follower.Wait(60000);
  EXPECT_EQ(ended.exitCode, 0) << Describe(ended);
  EXPECT_EQ(Occurrences(ended.out, ">before<"), 1u) << ended.out;  // not printed again
}

TEST_F(CtlCatalogue, MessagesAndFind) {
  const ProcessResult sent =
      Ctl({"send-message", "maintenance at noon", "--to", QzsettdService::kUser});
  ASSERT_EQ(sent.exitCode, 0) << Describe(sent);
  const ProcessResult log = Ctl({"messages"});
  ASSERT_EQ(log.exitCode, 0) << Describe(log);
  EXPECT_EQ(XmlField(log.out, "Count"), "1") << log.out;
  EXPECT_EQ(XmlField(log.out, "Data"), "maintenance at noon") << log.out;
  EXPECT_EQ(XmlField(log.out, "FromUser"), QzsettdService::kUser) << log.out;

  const std::string id = Create("findable");
  // find takes a table and a name and returns the object made just above.
  const ProcessResult found = Ctl({"find", "1", "findable"});
  ASSERT_EQ(found.exitCode, 0) << Describe(found);
  EXPECT_EQ(XmlField(found.out, "ID"), id);
}

TEST_F(CtlCatalogue, FailuresPrintTheCodeAndRecordAndExit1) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"find", "1", "nothing-by-this-name"},
        std::vector<std::string>{"site-object", "99", "--site", "1"}}) {
    const ProcessResult r = Ctl(args);
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find("failed, error code "), std::string::npos) << r.err;
    // The code printed must be a real one, never 0.
    EXPECT_EQ(r.err.find("error code 0\n"), std::string::npos) << r.err;
    // The failing request's record is printed on standard error, and nothing goes to standard
    // output.
    EXPECT_NE(r.err.find("<RootXML"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // A wrong password means no session at all: exit 3, apart from command failures, which exit 1.
  const ProcessResult refused = Ctl({"version"}, "", {{"QZSETT_PASSWORD", "not the password"}});
  EXPECT_EQ(refused.exitCode, 3) << Describe(refused);
  EXPECT_NE(refused.err.find("no session with"), std::string::npos) << refused.err;
}

// qzsettctl only reads these: the test makes them through the C++ interface.
TEST_F(CtlCatalogue, DevicesAndObjectsPerSite) {
  const ProcessResult empty = Ctl({"devices", "--unmanaged"});
  ASSERT_EQ(empty.exitCode, 0) << Describe(empty);
  EXPECT_EQ(XmlField(empty.out, "Count"), "0") << empty.out;

  // The test process itself uses the library, so it needs the same registry file as the service's
  // clients.
  ASSERT_EQ(setenv("QZ_REGISTRY_FILE", service_.RegistryFile().c_str(), 1), 0);
  ASSERT_TRUE(qzsett::Initialize());
  uint32_t deviceId = 0;
  {
    // The session lives only in this block, so it ends before qzsettctl runs and reads.
    qzsett::Session session;
    const qzsett::Status logon =
        session.Connect(service_.Server(), QzsettdService::kUser, service_.Password());
    ASSERT_TRUE(logon) << logon.message();
    qzsett::Device device;
    device.HWID = "00-11-22-33-44-55";
    device.Config = 1;
    device.Type = 1;
    device.Name = "thin-client-7";
    device.State = 1;
    const qzsett::Status added =
        qzsett::IconAdminDeviceCommands(session).AddDevice(device, nullptr, &deviceId);
    ASSERT_TRUE(added) << added.message();
    qzsett::SettObject obj;
    obj.Name = "per-site";
    obj.Data = kSettings;
    obj.SiteID = 2;
    // Id 40 on site 2, so the reads below can ask for that id on a site with and without it.
    const qzsett::Status created = qzsett::SiteObjectCommands(session).CreateSiteObj(
        obj, qzsett::CreateOptions().Id(40), nullptr);
    ASSERT_TRUE(created) << created.message();
  }

  const ProcessResult devices = Ctl({"devices", "--unmanaged"});
  ASSERT_EQ(devices.exitCode, 0) << Describe(devices);
  EXPECT_EQ(XmlField(devices.out, "Count"), "1") << devices.out;
  EXPECT_EQ(XmlField(devices.out, "ID"), std::to_string(deviceId)) << devices.out;
  EXPECT_EQ(XmlField(devices.out, "Name"), "thin-client-7") << devices.out;

  const ProcessResult read = Ctl({"site-object", "40", "--site", "2"});
  ASSERT_EQ(read.exitCode, 0) << Describe(read);
  EXPECT_EQ(XmlField(read.out, "SiteID"), "2") << read.out;
  EXPECT_EQ(XmlField(read.out, "Name"), "per-site") << read.out;
  EXPECT_EQ(XmlField(read.out, "MaxSessions"), "5") << read.out;  // settings nested under Data
  // The same id on another site is a failure, exit 1.
  EXPECT_EQ(Ctl({"site-object", "40", "--site", "3"}).exitCode, 1);
}

}  // namespace
}  // namespace qztest
