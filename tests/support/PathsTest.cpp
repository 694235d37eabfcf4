/*
 * Tests path helpers. ExpandPath replaces %Qz...% variables (module folder, app data, fonts,
 * product folder) and then %NAME% environment variables; on any failure it returns 0 and an empty
 * result. ModuleFolder and FolderPart split a path at its last separator, and CreateFolders makes
 * every folder above a file path. The product-folder cases read the registry file named by
 * QZ_REGISTRY_FILE, and their failures are checked in the process-wide logger's output, redirected
 * to a temporary file.
 */
#include "support/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"
#include "platform/TextConv.h"
#include "support/Logger.h"
#include "support/TestFiles.h"

namespace qz {
namespace {

// Seeds the result with "stale" so a test sees it overwritten, and checks the returned length
// equals the result's size.
std::u16string Expand(const std::u16string &text) {
  std::u16string result = u"stale";
  size_t length = ExpandPath(text, result);
  EXPECT_EQ(length, result.size());
  return result;
}

// Tests run inside the test program, so the module folder is that executable's folder; the last
// ModuleFolder case checks this directly.
std::u16string ExeFolder() { return Utf8ToUtf16(ModuleFolder(HostExecutablePath())); }

// %QzCommAppData% is the module folder plus "/AppData". Separators after a variable are kept as
// written, each occurrence is replaced, and lowercase names are not recognized.
TEST(ExpandPath, ModuleVariablesAndPlainText) {
  const struct {
    std::u16string text, expected;
  } cases[] = {
      {u"/opt/qz/no variables", u"/opt/qz/no variables"},
      {u"", u""},
      {u"%QzModuleFolder%\\cert.pem", ExeFolder() + u"\\cert.pem"},
      {u"%QzCommAppData%/lb", ExeFolder() + u"/AppData/lb"},
      {u"%QzModuleFolder%:%QzModuleFolder%", ExeFolder() + u":" + ExeFolder()},
      {u"%qzmodulefolder%", u"%qzmodulefolder%"},  // variables are case-sensitive
  };
  for (const auto &c : cases) EXPECT_EQ(Expand(c.text), c.expected) << Utf16ToUtf8(c.text);
}

// %QzFonts% is $XDG_DATA_HOME/fonts/QzServer, and the fonts folder is made when missing. When
// XDG_DATA_HOME lies under a regular file, making the folder fails and the whole expansion returns
// 0 with an empty result.
TEST(ExpandPath, FontsFolderIsCreatedAndJoinedWithQzServer) {
  test::TempFolder temp;
  test::ScopedEnv data("XDG_DATA_HOME", (temp / "share").c_str());
  EXPECT_EQ(Expand(u"%QzFonts%/a.ttf"), Utf8ToUtf16(temp / "share/fonts/QzServer/a.ttf"));
  struct stat st;
  EXPECT_EQ(stat((temp / "share/fonts").c_str(), &st), 0)
      << "the fonts folder is created when missing";

  std::string blocker = temp / "file";
  test::WriteFileBytes(blocker, "x");
  test::ScopedEnv blocked("XDG_DATA_HOME", (blocker + "/share").c_str());
  std::u16string result = u"stale";
  EXPECT_EQ(ExpandPath(u"%QzFonts%/a.ttf", result), 0u);
  EXPECT_EQ(result, u"");
}

// Only the %NAME% form expands. An undefined name stays verbatim, and scanning resumes after its
// closing percent, so a following defined variable still expands. Lone or doubled percents and $
// forms stay as written.
TEST(ExpandPath, EnvironmentFormIsPercentNamePercent) {
  test::ScopedEnv var("QZTEST_DIR", "/srv/qz");
  test::ScopedEnv unicode("QZTEST_UNICODE", "/d\xC3\xA9j\xC3\xA0");
  test::ScopedEnv tricky("QZTEST_TRICKY", "%QzModuleFolder%");
  const struct {
    std::u16string text, expected;
  } cases[] = {
      {u"%QZTEST_DIR%/certs", u"/srv/qz/certs"},
      {u"%QZTEST_UNICODE%", u"/d\u00E9j\u00E0"},
      {u"%QZTEST_UNDEFINED%/x", u"%QZTEST_UNDEFINED%/x"},
      {u"50%", u"50%"},
      {u"%%", u"%%"},
      {u"a%QZTEST_UNDEFINED%%QZTEST_DIR%", u"a%QZTEST_UNDEFINED%/srv/qz"},
      {u"$QZTEST_DIR/${QZTEST_DIR}", u"$QZTEST_DIR/${QZTEST_DIR}"},
      // The environment comes last, so a variable's value is not re-read.
      {u"%QZTEST_TRICKY%", u"%QzModuleFolder%"},
  };
  for (const auto &c : cases) EXPECT_EQ(Expand(c.text), c.expected) << Utf16ToUtf8(c.text);
}

// 259 units succeed and 260 fail, so a result must be shorter than 260 units. The limit also
// applies after expansion: a 300-character variable fails.
TEST(ExpandPath, ResultLongerThanAPathFails) {
  std::u16string result;
  EXPECT_EQ(ExpandPath(std::u16string(259, u'a'), result), 259u);
  EXPECT_EQ(ExpandPath(std::u16string(260, u'a'), result), 0u);
  EXPECT_EQ(result, u"");
  test::ScopedEnv big("QZTEST_BIG", std::string(300, 'b').c_str());
  EXPECT_EQ(ExpandPath(u"%QZTEST_BIG%", result), 0u);
}

// The product folder comes from the registry file; failures are logged on
// the library's logger, which this fixture points at a temporary file.
class ProductFolderTest : public ::testing::Test {
 protected:
  // Logger::Instance() is shared by the whole test program, so its file level is saved here and
  // restored in the destructor, which also turns file output off and removes the block and lock
  // file.
  ProductFolderTest() {
    Logger &logger = Logger::Instance();
    m_oldFileLevel = logger.FileLevel();
    logger.SetFileLevel(kLogDebug);
    logger.ConfigureFileOutput(m_log, "qztest" + std::to_string(getpid()));
  }
  ~ProductFolderTest() override {
    Logger &logger = Logger::Instance();
    logger.ConfigureFileOutput("", "");
    logger.SetFileLevel(m_oldFileLevel);
    SharedMemory::Remove(logger.SharedBlockName());
    unlink(NamedMutex::LockFilePath("QzLogging {218202E0-8DD0-4a9f-A8E0-DA2F386262B4}qztest" +
                                    std::to_string(getpid()))
               .c_str());
  }
  void Registry(const std::string &values) {
    test::WriteFileBytes(m_file,
                         "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Setup\\TessaroSrv]\r\n" +
                             values);
  }
  // Skips the 2-byte mark and joins little-endian byte pairs. With no log file the result is
  // empty, which is how "nothing logged" is checked.
  std::string Log() {
    std::string bytes = test::ReadFileBytes(m_log);
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                           (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return Utf16ToUtf8(wide);
  }

  test::TempFolder m_folder;
  std::string m_file = m_folder / "registry.reg";
  std::string m_log = m_folder / "log.txt";
  test::ScopedEnv m_env{"QZ_REGISTRY_FILE", m_file.c_str()};
  unsigned m_oldFileLevel;
};

// The value name is matched without regard to case ("productdir"). The expandable value goes
// through the environment step, so QZTEST_ROOT becomes /srv.
TEST_F(ProductFolderTest, StringAndExpandableStringValues) {
  Registry("\"ProductDir\"=\"/opt/Tessaro\"\r\n");
  EXPECT_EQ(Expand(u"%QzProductFolder%/bin"), u"/opt/Tessaro/bin");

  test::ScopedEnv var("QZTEST_ROOT", "/srv");
  // "%QZTEST_ROOT%/T" as REG_EXPAND_SZ: expanded by the environment step.
  Registry(
      "\"productdir\"=hex(2):25,00,51,00,5a,00,54,00,45,00,53,00,54,00,5f,00,52,00,4f,00,4f,00,54,"
      "00,25,00,"
      "\\\r\n  2f,00,54,00,00,00\r\n");
  EXPECT_EQ(Expand(u"%QzProductFolder%/bin"), u"/srv/T/bin");
  EXPECT_EQ(Log(), "") << "no failure, nothing logged";
}

// A missing value, a wrong type, an unterminated, odd-sized or empty expandable string each make
// the whole expansion fail, even though %QzModuleFolder% before it would expand. One error line
// per case is logged, counted by "] ". The message's own CR stays before the CR LF written for its
// line feed.
TEST_F(ProductFolderTest, FailuresLogAndFailTheWholeExpansion) {
  const struct {
    const char *what;
    std::string values;
    bool keyExists;
  } cases[] = {
      {"missing value", "\"Other\"=\"x\"\r\n", true},
      {"dword value", "\"ProductDir\"=dword:00000001\r\n", true},
      {"binary value", "\"ProductDir\"=hex:2f,00,00,00\r\n", true},
      {"not terminated", "\"ProductDir\"=hex(2):2f,00,61,00\r\n", true},
      {"odd size", "\"ProductDir\"=hex(2):2f,00,00\r\n", true},
      {"empty expandable", "\"ProductDir\"=hex(2):\r\n", true},
  };
  for (const auto &c : cases) {
    Registry(c.values);
    std::u16string result = u"stale";
    EXPECT_EQ(ExpandPath(u"%QzModuleFolder%%QzProductFolder%", result), 0u) << c.what;
    EXPECT_EQ(result, u"") << c.what;
  }
  std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find("] "); at != std::string::npos; at = log.find("] ", at + 1)) ++count;
  EXPECT_EQ(count, std::size(cases));
  EXPECT_NE(log.find("[E 00/0000006A] "), std::string::npos);
  EXPECT_NE(log.find(" - Failed to read ProductDir value from registry\r\r\n"), std::string::npos)
      << log;

  test::WriteFileBytes(
      m_file, "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n");
  std::u16string result;
  EXPECT_EQ(ExpandPath(u"%QzProductFolder%", result), 0u);
  EXPECT_NE(Log().find(
                " - Failed to open HKLM\\SOFTWARE\\Corvane\\Setup\\TessaroSrv registry hive\r\r\n"),
            std::string::npos);
}

// Splits at the last '/' or '\\'. With no separator the folder is "." and the part is empty; at
// the root the folder is empty and the part is "/".
TEST(ModuleFolder, CutsAtTheLastSeparator) {
  const struct {
    const char *path, *folder, *part;
  } cases[] = {
      {"/usr/lib/libqzsett.so", "/usr/lib", "/usr/lib/"},
      {"C:\\Program Files\\Qz\\app.exe", "C:\\Program Files\\Qz", "C:\\Program Files\\Qz\\"},
      {"/mixed\\back/slash\\x", "/mixed\\back/slash", "/mixed\\back/slash\\"},
      {"bare.so", ".", ""},
      {"/root.so", "", "/"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ModuleFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(FolderPart(c.path), c.part) << c.path;
  }
  EXPECT_EQ(ModuleFolder(), ModuleFolder(HostExecutablePath()));
}

// Makes each folder above the last component with mode 0700. Existing folders, doubled and
// trailing slashes are accepted. It fails when a component is a file or a parent is not writable.
// Mode 0700 is restored at the end so the temporary folder can be deleted.
TEST(CreateFolders, CreatesEachFolderButNotTheFile) {
  test::TempFolder temp;
  std::string path = temp / "one/two/file.dmp";
  EXPECT_TRUE(CreateFolders(path));
  struct stat st;
  ASSERT_EQ(stat((temp / "one").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "folders the library makes are owner-only";
  ASSERT_EQ(stat((temp / "one/two").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(stat(path.c_str(), &st), 0) << "the file name is not made a folder";

  EXPECT_TRUE(CreateFolders(path)) << "existing folders are fine";
  EXPECT_TRUE(CreateFolders(temp / "one//three/"));
  EXPECT_EQ(stat((temp / "one/three").c_str(), &st), 0);

  test::WriteFileBytes(temp / "blocker", "x");
  EXPECT_FALSE(CreateFolders(temp / "blocker/sub/file"));
  ASSERT_EQ(chmod((temp / "one").c_str(), 0500), 0);
  if (geteuid() != 0) {  // root ignores modes
    EXPECT_FALSE(CreateFolders(temp / "one/denied/file"));
  }
  chmod((temp / "one").c_str(), 0700);
}

}  // namespace
}  // namespace qz
