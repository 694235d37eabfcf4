// qzsettd's command line.
#include <gtest/gtest.h>

#include <vector>

#include "startup/CommandLine.h"

namespace {

using qzsettd::CommandLine;

// Parse puts the program name in front, so each test lists only the options. The vector is taken
// by value, so the caller's list stays as it was. args.data() then serves as the argv array of
// args.size() entries.
bool Parse(std::vector<const char *> args, CommandLine &out, std::string &error) {
  args.insert(args.begin(), "qzsettd");
  return qzsettd::ParseCommandLine(int(args.size()), args.data(), out, error);
}

// One CommandLine is passed to every Parse call below. Each group of expectations checks only the
// fields that its own call names.
TEST(CommandLineTest, DefaultsAndOptions) {
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(Parse({"--data", "/srv/q"}, cl, error)) << error;
  EXPECT_EQ(cl.action, CommandLine::Action::kRun);
  EXPECT_EQ(cl.server.listenHost, "127.0.0.1");
  EXPECT_EQ(cl.server.port, 20001);
  EXPECT_EQ(cl.server.dbFile, "/srv/q/settings.db");

  // An IPv6 host is written in brackets. "[::1]:0" yields host "::1" without the brackets and port
  // 0. --in-memory leaves dbFile empty, and one -v gives log level 4.
  ASSERT_TRUE(Parse(
      {"--listen", "[::1]:0", "--in-memory", "--cert", "c.pem", "--key", "k.pem", "-v"}, cl, error))
      << error;
  EXPECT_EQ(cl.server.listenHost, "::1");
  EXPECT_EQ(cl.server.port, 0);
  EXPECT_TRUE(cl.server.dbFile.empty());
  EXPECT_EQ(cl.server.certFile, "c.pem");
  EXPECT_EQ(cl.logLevel, 4);

  ASSERT_TRUE(
      Parse({"--max-connections", "50", "--max-pending-per-address", "5", "--handshake-timeout",
             "3", "--logon-timeout", "7", "--max-logon-frame", "4096", "--max-request", "1048576",
             "--logon-failures", "4", "--logon-backoff-max", "120"},
            cl, error))
      << error;
  EXPECT_EQ(cl.server.limits.maxConnections, 50u);
  EXPECT_EQ(cl.server.limits.maxPendingPerAddress, 5u);
  EXPECT_EQ(cl.server.connection.handshakeTimeoutSeconds, 3);
  EXPECT_EQ(cl.server.connection.logonTimeoutSeconds, 7);
  EXPECT_EQ(cl.server.connection.maxLogonFrame, 4096u);
  EXPECT_EQ(cl.server.connection.maxRequestFrame, 1048576u);
  // The single --logon-failures value sets both the per-address and the per-user free count, so 4
  // shows up in both.
  EXPECT_EQ(cl.server.backoff.freePerAddress, 4u);
  EXPECT_EQ(cl.server.backoff.freePerUser, 4u);
  // --logon-backoff-max is read as whole seconds, so "120" becomes std::chrono::seconds(120).
  EXPECT_EQ(cl.server.backoff.maxWindow, std::chrono::seconds(120));

  ASSERT_TRUE(Parse({"--changelog-keep", "500", "--changelog-days", "0", "--messages-keep", "0",
                     "--messages-days", "30"},
                    cl, error))
      << error;
  EXPECT_EQ(cl.server.retention.changeLog.entries, 500u);
  EXPECT_EQ(cl.server.retention.changeLog.days, 0u) << "0 lifts the limit";
  EXPECT_EQ(cl.server.retention.messages.entries, 0u);
  EXPECT_EQ(cl.server.retention.messages.days, 30u);

  // add-account takes the account name as the word that follows it. --data still derives dbFile
  // the same way it does for a plain run.
  ASSERT_TRUE(Parse({"add-account", "admin", "--data", "/d", "--iterations", "2000"}, cl, error));
  EXPECT_EQ(cl.action, CommandLine::Action::kAddAccount);
  EXPECT_EQ(cl.accountName, "admin");
  EXPECT_EQ(cl.iterations, 2000u);
  EXPECT_EQ(cl.server.dbFile, "/d/settings.db") << "where its administrator object goes";
  // --db names the database file directly, so no settings.db is appended.
  ASSERT_TRUE(Parse({"add-account", "admin", "--db", "/e/s.db"}, cl, error));
  EXPECT_EQ(cl.server.dbFile, "/e/s.db");
  // --ephemeral may be combined with --in-memory. Both this call and add-account accept an
  // iterations count of 1000 or 2000.
  ASSERT_TRUE(
      Parse({"--ephemeral", "--in-memory", "--iterations", "1000", "--exit-with-stdin"}, cl, error))
      << error;
  EXPECT_TRUE(cl.ephemeral);
  EXPECT_TRUE(cl.exitWithStdin);
  EXPECT_EQ(cl.accountName, "admin");
  EXPECT_EQ(cl.iterations, 1000u);
  EXPECT_EQ(cl.server.port, 0) << "a free port unless --listen names one";
  EXPECT_TRUE(cl.server.dataDir.empty()) << "made at start";
  ASSERT_TRUE(Parse({"--ephemeral", "--user", "ops", "--listen", "127.0.0.1:4000"}, cl, error))
      << error;
  EXPECT_EQ(cl.accountName, "ops");
  EXPECT_EQ(cl.server.port, 4000);
  ASSERT_TRUE(Parse({"--help"}, cl, error));
  EXPECT_EQ(cl.action, CommandLine::Action::kHelp);
}

// Every case gets a fresh CommandLine and must both fail and leave a non-empty error. Among them:
// a port above 65535, an IPv6 host without brackets, --cert without --key, --db together with
// --in-memory, and add-account with a name containing ':'. Also refused: --iterations 10, a
// --max-request one byte over 64 MiB, and --user or --iterations without add-account or
// --ephemeral.
TEST(CommandLineTest, NonsenseIsRefused) {
  const std::vector<std::vector<const char *>> cases = {
      {"--listen", "127.0.0.1"},
      {"--listen", "host:99999"},
      {"--listen", "::1:20001"},
      {"--listen"},
      {"--cert", "c.pem"},
      {"--db", "x.db", "--in-memory"},
      {"--bogus"},
      {"add-account"},
      {"add-account", "a:b"},
      {"add-account", "admin", "--listen", "h:1"},
      {"add-account", "admin", "--iterations", "10"},
      {"--max-connections", "0"},
      {"--logon-timeout", "0"},
      {"--max-request", "67108865"},
      {"--max-logon-frame", "12kb"},
      {"--logon-backoff-max"},
      {"--changelog-days", "36501"},
      {"--messages-keep", "-1"},
      {"--user", "ops"},
      {"--iterations", "2000"},
      {"--ephemeral", "--data", "/d"},
      {"--ephemeral", "--db", "x.db"},
      {"--ephemeral", "--user", "a:b"},
      {"add-account", "admin", "--ephemeral"},
  };
  // args[0] is streamed with each failure so the log points at a case. Several cases begin with
  // the same word, though.
  for (const auto &args : cases) {
    CommandLine cl;
    std::string error;
    EXPECT_FALSE(Parse(args, cl, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

// The checks are substring searches of the usage text. Besides every option, the text must mention
// exports, qzsettd.lock, TlsPinSHA256 and SIGTERM.
TEST(CommandLineTest, HelpNamesEveryOption) {
  const std::string help = qzsettd::UsageText();
  for (const char *option : {"--listen",
                             "--data",
                             "--db",
                             "--in-memory",
                             "--cert",
                             "--key",
                             "--max-connections",
                             "--max-pending-per-address",
                             "--handshake-timeout",
                             "--logon-timeout",
                             "--max-logon-frame",
                             "--max-request",
                             "--logon-failures",
                             "--logon-backoff-max",
                             "exports",
                             "qzsettd.lock",
                             "--verbose",
                             "--quiet",
                             "--help",
                             "add-account",
                             "--iterations",
                             "TlsPinSHA256",
                             "SIGTERM",
                             "--changelog-keep",
                             "--changelog-days",
                             "--messages-keep",
                             "--messages-days",
                             "--ephemeral",
                             "--user",
                             "--exit-with-stdin"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
