/*
 * Checks folder and host-name lookups against the environment and the system. XDG_CONFIG_HOME and
 * XDG_DATA_HOME choose the settings and fonts folders, HOME gives defaults when they are unset or
 * relative, and the create flag decides whether a folder is made. ScopedEnv and TempFolder confine
 * each test's changes, so paths compare exactly.
 */
#include "platform/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "support/TestFiles.h"

namespace qz {
namespace {

// stat follows links, and only the permission bits go to mode.
bool IsFolder(const std::string &path, mode_t *mode = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (mode) *mode = st.st_mode & 0777;
  return true;
}

TEST(Folders, XdgVariablesChooseTheShellFolders) {
  test::TempFolder temp;
  std::string config = temp / "conf";
  std::string data = temp / "data";
  test::ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());
  test::ScopedEnv dataEnv("XDG_DATA_HOME", data.c_str());

  EXPECT_EQ(RoamingAppDataFolder(false), config);
  EXPECT_FALSE(IsFolder(config)) << "without the create flag nothing is made";
  EXPECT_EQ(RoamingAppDataFolder(true), config);
  mode_t mode = 0;
  EXPECT_TRUE(IsFolder(config, &mode));
  // A folder made on request is private to its owner.
  EXPECT_EQ(mode, 0700u);
  EXPECT_EQ(FontsFolder(true), data + "/fonts");
  EXPECT_TRUE(IsFolder(data + "/fonts"));
}

TEST(Folders, HomeFallbacksWhenVariablesAreUnsetOrRelative) {
  test::TempFolder temp;
  test::ScopedEnv home("HOME", temp.path().c_str());
  test::ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
  test::ScopedEnv dataEnv("XDG_DATA_HOME", "relative/is/ignored");
  EXPECT_EQ(RoamingAppDataFolder(false), temp / ".config");
  // The relative XDG_DATA_HOME counts as unset.
  EXPECT_EQ(FontsFolder(false), temp / ".local/share/fonts");
}

TEST(Folders, CreateFailureGivesEmptyPath) {
  test::TempFolder temp;
  std::string blocker = temp / "file";
  test::WriteFileBytes(blocker, "x");
  // The parent is a regular file, so the folder cannot be made.
  test::ScopedEnv configEnv("XDG_CONFIG_HOME", (blocker + "/below").c_str());
  EXPECT_EQ(RoamingAppDataFolder(true), "");
}

TEST(Folders, ModuleAndExecutablePaths) {
  // With a null buffer, realpath allocates the result, which is freed below.
  char *real = realpath("/proc/self/exe", nullptr);
  ASSERT_NE(real, nullptr);
  std::string expected = real;
  std::free(real);
  EXPECT_EQ(HostExecutablePath(), expected);
  // The code is linked statically into this test program, so the module is
  // the program itself; a shared library would name its own .so file.
  EXPECT_EQ(ThisModulePath(), expected);
}

TEST(Folders, RuntimeFolderIsPrivate) {
  std::string folder = RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  // lstat, so a link at that path fails the directory check.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(Folders, ComputerNames) {
  char host[HOST_NAME_MAX + 1] = {};
  // Passing one byte less keeps the zeroed last byte as a terminator even if the name is cut.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(ComputerName(), host);
  std::string full = FullyQualifiedComputerName();
  EXPECT_FALSE(full.empty());
  std::string domain = PrimaryDomainName();
  if (full.find('.') == std::string::npos) {
    EXPECT_EQ(domain, "");
  } else {
    // The domain is everything after the first dot: a full name a.b.c gives b.c.
    EXPECT_EQ(full.substr(full.find('.') + 1), domain);
  }
}

}  // namespace
}  // namespace qz
