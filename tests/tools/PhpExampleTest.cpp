// examples/php/qzsett_example.php, run by php-cli against a qzsettd.
#include <gtest/gtest.h>

#include "tools/QzsettdService.h"

namespace qztest {
namespace {

// Checks that php -m lists FFI; the surrounding newlines make it match a whole line of the list.
bool PhpWithFfi() {
  const ProcessResult modules = RunProcess({"/usr/bin/env", "php", "-m"}, {});
  return modules.exitCode == 0 && modules.out.find("\nFFI\n") != std::string::npos;
}

class PhpExample : public ::testing::Test {
 protected:
  void SetUp() override {
    // PHP cannot load a library built with sanitizers into its own process.
    if (std::string(QZ_SANITIZE).size()) GTEST_SKIP() << "sanitizer build";
    if (!PhpWithFfi())
      GTEST_SKIP() << "php-cli with FFI is not installed (scripts/bootstrap installs it)";
    std::string why;
    ASSERT_TRUE(service_.Start(why)) << why;
  }

  // The client environment plus the library and header paths the script loads; override is applied
  // last, so a test can replace the password.
  ProcessResult Php(const std::map<std::string, std::string> &override = {}) {
    std::map<std::string, std::string> env = service_.ClientEnv();
    env["QZSETT_LIBRARY"] = QZSETT_LIBRARY_FILE;
    env["QZSETT_HEADER"] = std::string(QZ_SOURCE_DIR) + "/include/qzsett.h";
    for (const auto &[name, value] : override) env[name] = value;
    // The script gets the server address and table 1, and has 120 seconds to finish.
    return RunProcess(
        {"/usr/bin/env", "php", std::string(QZ_SOURCE_DIR) + "/examples/php/qzsett_example.php",
         service_.Server(), "1"},
        env, "", 120000);
  }

  QzsettdService service_;
};

TEST_F(PhpExample, LogsOnEnumeratesAndReadsAnObject) {
  // One object is created first, so the script's enumeration finds exactly this id.
  const ProcessResult defaults = RunCtl(nullptr, {"defaults", "1", "--raw"});
  ASSERT_EQ(defaults.exitCode, 0) << defaults.err;
  const ProcessResult created =
      RunCtl(&service_, {"create", "1", "--name", "From PHP", "--data", defaults.out});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  const std::string id = XmlField(created.out, "ID");

  const ProcessResult run = Php();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("logged on to " + service_.Server() + " as admin\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("table 1 holds 1 object(s): " + id + "\n"), std::string::npos) << run.out;
  // The byte count must equal the length of the defaults text sent on create, showing the script
  // reads the settings unchanged.
  EXPECT_NE(run.out.find("object " + id + " is named \"From PHP\" with " +
                         std::to_string(defaults.out.size()) + " bytes of settings\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("logged off\n"), std::string::npos) << run.out;
}

TEST_F(PhpExample, WrongPasswordEndsWithoutASession) {
  const ProcessResult run = Php({{"QZSETT_PASSWORD", "wrong"}});
  // A refused logon makes the script exit 3 with the error code in its message.
  EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
  EXPECT_NE(run.err.find("failed, error 2"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qztest
