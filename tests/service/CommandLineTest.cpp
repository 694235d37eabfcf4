// qzsettd's command line.
#include <gtest/gtest.h>

#include <vector>

#include "CommandLine.h"

namespace {

using qzsettd::CommandLine;

bool Parse(std::vector<const char *> args, CommandLine &out, std::string &error) {
  args.insert(args.begin(), "qzsettd");
  return qzsettd::ParseCommandLine(int(args.size()), args.data(), out, error);
}

TEST(CommandLineTest, DefaultsAndOptions) {
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(Parse({"--data", "/srv/q"}, cl, error)) << error;
  EXPECT_EQ(cl.action, CommandLine::Action::kRun);
  EXPECT_EQ(cl.server.listenHost, "127.0.0.1");
  EXPECT_EQ(cl.server.port, 20001);
  EXPECT_EQ(cl.server.dbFile, "/srv/q/settings.db");

  ASSERT_TRUE(Parse({"--listen", "[::1]:0", "--in-memory", "--cert", "c.pem", "--key", "k.pem", "-v"},
                    cl, error)) << error;
  EXPECT_EQ(cl.server.listenHost, "::1");
  EXPECT_EQ(cl.server.port, 0);
  EXPECT_TRUE(cl.server.dbFile.empty());
  EXPECT_EQ(cl.server.certFile, "c.pem");
  EXPECT_EQ(cl.logLevel, 4);

  ASSERT_TRUE(Parse({"add-account", "admin", "--data", "/d", "--iterations", "2000"}, cl, error));
  EXPECT_EQ(cl.action, CommandLine::Action::kAddAccount);
  EXPECT_EQ(cl.accountName, "admin");
  EXPECT_EQ(cl.iterations, 2000u);
  ASSERT_TRUE(Parse({"--help"}, cl, error));
  EXPECT_EQ(cl.action, CommandLine::Action::kHelp);
}

TEST(CommandLineTest, NonsenseIsRefused) {
  const std::vector<std::vector<const char *>> cases = {
      {"--listen", "127.0.0.1"},          {"--listen", "host:99999"},
      {"--listen", "::1:20001"},          {"--listen"},
      {"--cert", "c.pem"},                {"--db", "x.db", "--in-memory"},
      {"--bogus"},                        {"add-account"},
      {"add-account", "a:b"},             {"add-account", "admin", "--listen", "h:1"},
      {"add-account", "admin", "--iterations", "10"},
      {"--max-connections", "0"},
  };
  for (const auto &args : cases) {
    CommandLine cl;
    std::string error;
    EXPECT_FALSE(Parse(args, cl, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(CommandLineTest, HelpNamesEveryOption) {
  const std::string help = qzsettd::UsageText();
  for (const char *option : {"--listen", "--data", "--db", "--in-memory", "--cert", "--key",
                             "--max-connections", "--verbose", "--quiet", "--help", "add-account",
                             "--iterations", "TlsPinSHA256", "SIGTERM"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
