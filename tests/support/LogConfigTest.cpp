/*
 * Tests ConfigureLogging, which reads one application's logging values from the registry file
 * named by QZ_REGISTRY_FILE and applies them to a Logger: file path, maximum size, archive path,
 * rotation mode, and the file and trace levels. Each case writes registry text, configures the
 * fixture's logger and checks its getters. A Debug value other than the DWORD 1 leaves file output
 * off, but the levels are applied either way. LogArchivePathFor is tested on its own as a pure
 * string function.
 */
#include "support/LogConfig.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"
#include "platform/TextConv.h"
#include "support/Logger.h"
#include "support/TestFiles.h"

namespace qz {
namespace {

// Incremented once per fixture, so names stay unique within one process. The pid in m_app keeps
// them unique across processes.
int g_appCounter = 0;

// Each case gets its own application name (and so its own kernel objects)
// and a registry file holding that application's key.
class LogConfigTest : public ::testing::Test {
 protected:
  // Configuring file output leaves a shared memory block and a lock file named after the
  // application. Both are removed here so later runs start clean. The block is removed only when
  // the logger reports a name for it.
  ~LogConfigTest() override {
    if (!m_logger.SharedBlockName().empty()) SharedMemory::Remove(m_logger.SharedBlockName());
    unlink(NamedMutex::LockFilePath("QzLogging {218202E0-8DD0-4a9f-A8E0-DA2F386262B4}" + m_app)
               .c_str());
  }
  // Every call writes a whole new file and reconfigures the same logger. The loop tests rely on
  // each call setting every value afresh, because a path from an earlier iteration must not carry
  // into the next.
  void Configure(const std::string &values) {
    test::WriteFileBytes(
        m_file, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\" +
                    m_app + "]\n" + values);
    ConfigureLogging(m_logger, Utf8ToUtf16(m_app));
  }

  test::TempFolder m_folder;
  // Members are initialized in declaration order. m_file needs m_folder, and m_env needs m_file,
  // so this order must be kept.
  std::string m_file = m_folder / "registry.reg";
  test::ScopedEnv m_env{"QZ_REGISTRY_FILE", m_file.c_str()};
  std::string m_app = "QzTest" + std::to_string(getpid()) + "x" + std::to_string(++g_appCounter);
  Logger m_logger;
};

// The values sit under another application's key, so they are ignored. Both levels fall back to 3,
// overriding the kLogDebug set just before. A RotationMode of -1 means no rotation.
TEST_F(LogConfigTest, NoKeyMeansLevelThreeAndNoFile) {
  test::WriteFileBytes(
      m_file,
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\Other]\n"
      "\"Debug\"=dword:1\n\"LogLevel\"=dword:6\n");
  m_logger.SetFileLevel(kLogDebug);
  ConfigureLogging(m_logger, Utf8ToUtf16(m_app));
  EXPECT_EQ(m_logger.FileLevel(), 3u);
  EXPECT_EQ(m_logger.TraceLevel(), 3u);
  EXPECT_EQ(m_logger.FilePath(), "");
  EXPECT_EQ(m_logger.RotationMode(), -1);
}

TEST_F(LogConfigTest, DebugWithoutFileUsesAppNameTxtAndFiftyMegabytes) {
  Configure("\"Debug\"=dword:00000001\n");
  EXPECT_EQ(m_logger.FilePath(), m_app + ".txt");
  // 0x3200000 is 52,428,800 bytes, that is 50 × 1024 × 1024.
  EXPECT_EQ(m_logger.MaxSize(), 0x3200000u);
  EXPECT_EQ(m_logger.ArchivePath(), m_app + ".zip");
  EXPECT_EQ(m_logger.RotationMode(), kLogRotateBySize);
  EXPECT_EQ(m_logger.FileLevel(), 3u);
}

// A DWORD 2, the string "1" and a binary value with the same bytes as DWORD 1 all leave FilePath
// empty. The File value is then ignored too.
TEST_F(LogConfigTest, DebugOtherThanOneConfiguresNoFile) {
  for (const char *debug :
       {"\"Debug\"=dword:00000002\n", "\"Debug\"=\"1\"\n", "\"Debug\"=hex:01,00,00,00\n"}) {
    Configure(std::string(debug) + "\"File\"=\"/tmp/never.txt\"\n\"LogLevel\"=dword:4\n");
    EXPECT_EQ(m_logger.FilePath(), "") << debug;
    EXPECT_EQ(m_logger.FileLevel(), 4u) << "levels are read all the same";
  }
}

TEST_F(LogConfigTest, FileValueRules) {
  std::string longName(300, 'a');  // 602 bytes with the NUL: over the 520-byte limit
  const struct {
    std::string value;
    std::string expectedPath;
  } cases[] = {
      {"\"File\"=\"" + m_folder.path() + "/qz.log\"", m_folder.path() + "/qz.log"},
      {"\"File\"=hex(2):2f,00,78,00,2e,00,74,00,78,00,74,00,00,00", "/x.txt"},
      {"\"File\"=hex(2):", ""},  // zero-size string: file output off
      {"\"File\"=\"\"", ""},
      {"\"File\"=dword:00000001", m_app + ".txt"},  // wrong type keeps the default
      {"\"File\"=\"" + longName + "\"", m_app + ".txt"},
  };
  // String and expandable-string values set the path, and an empty one turns file output off. A
  // wrong type or an over-long value keeps the default of the application name plus ".txt".
  for (const auto &c : cases) {
    Configure("\"Debug\"=dword:1\n" + c.value + "\n");
    EXPECT_EQ(m_logger.FilePath(), c.expectedPath) << c.value.substr(0, 40);
  }
}

// The archive path comes from the log path with ".log" replaced by ".zip". A LogMaxSize of 0 is
// checked on a separate logger, so nothing from the first configuration carries over; it gives no
// archive and no rotation.
TEST_F(LogConfigTest, LogMaxSize) {
  Configure(
      "\"Debug\"=dword:1\n\"File\"=\"/var/log/qz.d/ps.log\"\n\"LogMaxSize\"=dword:00000100\n");
  EXPECT_EQ(m_logger.MaxSize(), 0x100u);
  EXPECT_EQ(m_logger.ArchivePath(), "/var/log/qz.d/ps.zip");
  EXPECT_EQ(m_logger.RotationMode(), kLogRotateBySize);

  Logger fresh;
  test::WriteFileBytes(
      m_file, "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\" + m_app +
                  "]\n\"Debug\"=dword:1\n\"LogMaxSize\"=dword:0\n");
  ConfigureLogging(fresh, Utf8ToUtf16(m_app));
  EXPECT_EQ(fresh.FilePath(), m_app + ".txt");
  EXPECT_EQ(fresh.MaxSize(), 0u);
  EXPECT_EQ(fresh.ArchivePath(), "");
  EXPECT_EQ(fresh.RotationMode(), -1) << "0 from the registry: no rotation";
}

// LogLevel above 6 becomes 6: both 9 and 0xFFFFFFFF give 6. A LogLevel of 0 is kept, and a string
// LogLevel is ignored, leaving 3. ConsoleLogLevel sets the trace level, clamped the same way (7
// gives 6), and defaults to 3 when absent.
TEST_F(LogConfigTest, LevelsAreClampedToSix) {
  const struct {
    const char *values;
    unsigned file, trace;
  } cases[] = {
      {"\"LogLevel\"=dword:9\n", 6, 3},
      {"\"LogLevel\"=dword:ffffffff\n\"ConsoleLogLevel\"=dword:6\n", 6, 6},
      {"\"LogLevel\"=dword:0\n\"ConsoleLogLevel\"=dword:4\n", 0, 4},
      {"\"LogLevel\"=\"5\"\n\"ConsoleLogLevel\"=dword:7\n", 3, 6},
  };
  for (const auto &c : cases) {
    Configure(c.values);
    EXPECT_EQ(m_logger.FileLevel(), c.file) << c.values;
    EXPECT_EQ(m_logger.TraceLevel(), c.trace) << c.values;
  }
}

// Only a dot in the last path component counts. A name that is only ".txt" is treated as having no
// extension, so ".zip" is appended, giving ".txt.zip". An empty path gives just ".zip".
TEST(LogArchivePathFor, ReplacesTheFileExtension) {
  const struct {
    const char *log, *archive;
  } cases[] = {
      {"PowerShell.txt", "PowerShell.zip"},
      {"/var/log/a.b.txt", "/var/log/a.b.zip"},
      {"/var/log/noext", "/var/log/noext.zip"},
      {"/var/log.d/noext", "/var/log.d/noext.zip"},
      {".txt", ".txt.zip"},
      {"", ".zip"},
  };
  for (const auto &c : cases) EXPECT_EQ(LogArchivePathFor(c.log), c.archive) << c.log;
}

}  // namespace
}  // namespace qz
