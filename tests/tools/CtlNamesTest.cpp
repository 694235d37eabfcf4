// Names in place of numbers (tables, object types, published kinds), the
// commands that list them, and the bash completion that offers them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/QzsettdService.h"

namespace qztest {
namespace {

TEST(CtlNames, DefaultsByNameAreTheDefaultsByNumber) {
  // Each pair runs the same command once with a name and once with a number; both must print the
  // same raw output.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> same{
      {{"defaults", "server-group"}, {"defaults", "19"}},
      {{"defaults", "scheduler-entry"}, {"defaults", "0xFF000004"}},
      {{"defaults", "string-value", "Filters"}, {"defaults", "0xFF000003", "Filters"}},
      {{"pub-default", "application"}, {"pub-default", "2"}},
      {{"schema", "gateway"}, {"schema", "3"}},
      {{"schema", "--kind", "vdi-desktop"}, {"schema", "--kind", "4"}},
  };
  for (const auto &[byName, byNumber] : same) {
    std::vector<std::string> a = byName, b = byNumber;
    a.push_back("--raw");
    b.push_back("--raw");
    const ProcessResult named = RunCtl(nullptr, a);
    ASSERT_EQ(named.exitCode, 0) << Describe(named);
    // Scheduler entries carry the time they were made: compare their keys only.
    if (byName[1] == "scheduler-entry") {
      // Only checks the repetition key of the named output, since the timestamp differs between
      // the two runs.
      EXPECT_NE(named.out.find("<Rep dt:dt=\"ui4\">2</Rep>"), std::string::npos) << named.out;
      continue;
    }
    EXPECT_EQ(named.out, RunCtl(nullptr, b).out) << byName[1];
  }
  // Without --raw, schema prints JSON carrying both the type number and its name.
  const nlohmann::json gateway = nlohmann::json::parse(RunCtl(nullptr, {"schema", "gateway"}).out);
  EXPECT_EQ(gateway["type"], 3);
  EXPECT_EQ(gateway["name"], "gateway");
}

TEST(CtlNames, UnknownNamesAreUsageErrorsThatSayWhereTheNamesAre) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad{
      {{"defaults", "server-groups"}, "qzsettctl types"},  // a table's name, not a type's
      {{"pub-default", "desktop"}, "qzsettctl types"},
      {{"enum", "terminal-server"}, "qzsettctl tables"},  // a type's name, not a table's
      {{"get", "Terminal-Servers", "1"}, "qzsettctl tables"},
      {{"schema", "--kind", "nothing"}, "qzsettctl types"},
  };
  for (const auto &[args, hint] : bad) {
    // As with bad usage, exit 2 without a logon; the message names the command that lists valid
    // names.
    const ProcessResult r =
        RunCtl(nullptr, args, "", {{"QZSETT_PASSWORD", ""}, {"QZSETT_USER", "nobody"}});
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    EXPECT_NE(r.err.find(hint), std::string::npos) << Describe(r);
  }
}

TEST(CtlNames, TablesAndTypesListTheNames) {
  const ProcessResult tables = RunCtl(nullptr, {"tables", "--json"});
  ASSERT_EQ(tables.exitCode, 0) << Describe(tables);
  const nlohmann::json list = nlohmann::json::parse(tables.out);
  bool published = false;
  for (const nlohmann::json &table : list)
    published = published || (table["table"] == 17 && table["name"] == "published");
  EXPECT_TRUE(published) << tables.out;

  const ProcessResult types = RunCtl(nullptr, {"types"});
  ASSERT_EQ(types.exitCode, 0) << Describe(types);
  // Named types and one shown only as a number must both appear.
  for (const char *name :
       {"terminal-server", "server-group", "0xFF000004", "scheduler-entry", "vdi-application"})
    EXPECT_NE(types.out.find(name), std::string::npos) << name << "\n" << types.out;
}

TEST(CtlNames, ObjectCommandsTakeTableNames) {
  QzsettdService service;
  std::string why;
  ASSERT_TRUE(service.Start(why)) << why;
  // defaults needs no service: its raw output is fed to create as standard input through
  // "--data-file -".
  const ProcessResult defaults = RunCtl(nullptr, {"defaults", "terminal-server", "--raw"});
  ASSERT_EQ(defaults.exitCode, 0) << Describe(defaults);
  const ProcessResult created = RunCtl(
      &service, {"create", "terminal-servers", "--name", "ts1", "--data-file", "-"}, defaults.out);
  ASSERT_EQ(created.exitCode, 0) << Describe(created);
  const std::string id = XmlField(created.out, "ID");

  const ProcessResult byName = RunCtl(&service, {"enum", "terminal-servers"});
  ASSERT_EQ(byName.exitCode, 0) << Describe(byName);
  // The output by table name must equal the output by table number; ID_0 is the first object
  // listed.
  EXPECT_EQ(byName.out, RunCtl(&service, {"enum", "1"}).out);
  EXPECT_EQ(XmlField(byName.out, "ID_0"), id);
  EXPECT_EQ(XmlField(RunCtl(&service, {"get", "terminal-servers", id}).out, "Name"), "ts1");

  // Batch job files name tables too.
  const ProcessResult batch = RunCtl(&service, {"batch"}, "int system-settings MaxSessions 0 12\n");
  ASSERT_EQ(batch.exitCode, 0) << Describe(batch);
  EXPECT_EQ(XmlField(RunCtl(&service, {"value", "system-settings", "MaxSessions"}).out, "Value"),
            "12");
}

// Runs the completion function in bash for the words typed so far (the last
// one being completed); the candidates, one a line.
std::vector<std::string> Complete(const std::string &script,
                                  const std::vector<std::string> &words) {
  // Each word is single-quoted, and COMP_CWORD points at the last one: for {"qzsettctl", "en"} it
  // is 1.
  std::string call = "source " + script + "; COMP_WORDS=(";
  for (const std::string &word : words) call += " '" + word + "'";
  call += " ); COMP_CWORD=" + std::to_string(words.size() - 1) +
          "; _qzsettctl; printf '%s\\n' \"${COMPREPLY[@]}\"";
  // An empty map leaves the test's environment as it is; --norc keeps user startup files from
  // changing completion.
  const ProcessResult r = RunProcess({"/bin/bash", "--norc", "-c", call}, {});
  EXPECT_EQ(r.exitCode, 0) << Describe(r);
  std::vector<std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

TEST(CtlCompletion, OffersEveryCommandAndTheNamesOfEachArgument) {
  const ProcessResult generated = RunCtl(nullptr, {"completion", "bash"});
  ASSERT_EQ(generated.exitCode, 0) << Describe(generated);
  // The file the build installs is the one the program writes.
  const char *binary = std::getenv("QZ_TEST_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  // QZ_TEST_BINARY_DIR must be set by the test run; the installed script must equal what
  // "completion bash" prints.
  const std::string script = std::string(binary) + "/share/bash-completion/completions/qzsettctl";
  std::ifstream in(script);
  std::stringstream installed;
  installed << in.rdbuf();
  EXPECT_EQ(installed.str(), generated.out);

  // Every command of the help text, and nothing else.
  const ProcessResult help = RunCtl(nullptr, {"--help"});
  std::vector<std::string> commands;
  std::istringstream lines(help.out.substr(help.out.find("Commands:")));
  for (std::string line; std::getline(lines, line);) {
    // Command lines are indented two spaces; indented lines starting with "--" are options,
    // skipped.
    if (line.rfind("  ", 0) != 0 || line.rfind("  --", 0) == 0) continue;
    if (line.find("Options of every command") != std::string::npos) break;
    std::istringstream words(line);
    std::string first;
    words >> first;
    // A command shown on several usage lines in a row is kept once.
    if (commands.empty() || commands.back() != first) commands.push_back(first);
  }
  // help is offered by completion but not listed among the help text's commands.
  commands.push_back("help");
  // More than 30 commands shows that the help text was parsed at all, not that a list came back
  // empty.
  ASSERT_GT(commands.size(), 30u) << help.out;
  EXPECT_EQ(Complete(script, {"qzsettctl", ""}), commands);

  const std::vector<std::string> enums = Complete(script, {"qzsettctl", "en"});
  EXPECT_EQ(enums, (std::vector<std::string>{"enum", "enum-pub", "enum-admin"}));
  // Option words before the command, such as --server and its value, are skipped when finding the
  // command.
  EXPECT_EQ(Complete(script, {"qzsettctl", "--server", "h:1", "get", "server-g"}),
            std::vector<std::string>{"server-groups"});
  EXPECT_EQ(Complete(script, {"qzsettctl", "defaults", "server-g"}),
            std::vector<std::string>{"server-group"});
  EXPECT_EQ(Complete(script, {"qzsettctl", "pub-default", "vdi-d"}),
            std::vector<std::string>{"vdi-desktop"});
  EXPECT_EQ(Complete(script, {"qzsettctl", "icon", "cr"}), std::vector<std::string>{"create"});
  EXPECT_EQ(Complete(script, {"qzsettctl", "get", "sites", "--lo"}),
            std::vector<std::string>{"--lock"});
  // After a table name comes an id, for which completion offers nothing.
  EXPECT_TRUE(
      Complete(script, {"qzsettctl", "get", "sites", ""}).empty());  // an ID: nothing to offer
}

}  // namespace
}  // namespace qztest
