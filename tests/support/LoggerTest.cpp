/*
 * Tests Logger end to end. It writes formatted messages as UTF-16LE lines after one byte-order
 * mark, gated by file and trace levels. Whole lines are kept under many threads and forked
 * processes. Logs rotate by size into a zip archive holding one entry. Warnings and errors are
 * copied into a shared memory block once a monitor has created the named event. The logger takes a
 * clock function, so tests move g_now to control rotation checks and backup names. Fixture names
 * are unique per test so lock files and shared blocks never clash, and the destructor removes
 * them.
 */
#include "support/Logger.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unzip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/KernelObjectName.h"
#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"
#include "platform/TextConv.h"
#include "support/LogLine.h"
#include "support/TestFiles.h"

namespace qz {
namespace {

// Passed to m_logger as its clock. The value is atomic so logging threads can read it while the
// test thread may change it.
std::atomic<int64_t> g_now{1765720013};  // Sun Dec 14 2025, 13:46:53 UTC
int64_t TestClock() { return g_now.load(); }

// Line times are local time. Expected prefixes therefore format the same seconds with localtime_r
// and LogTimeText.
std::string LocalTimeText(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  std::tm local = {};
  localtime_r(&t, &local);
  return LogTimeText(local);
}

// The log file as UTF-8, after checking and removing its byte-order mark.
std::string ReadLog(const std::string &path) {
  // After the 2-byte mark, each pair of bytes is joined little-endian into one UTF-16 unit and the
  // result is converted to UTF-8. The loop bound would silently drop a trailing odd byte, which is
  // why the size is checked to be even.
  std::string bytes = test::ReadFileBytes(path);
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "a log file starts with the byte-order mark";
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::u16string wide;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return Utf16ToUtf8(wide);
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int g_nameCounter = 0;

// A logger of its own, with names no other test or process uses.
class LoggerTest : public ::testing::Test {
 protected:
  // Debug lines reach the file and Info lines reach the trace output. Most tests log at Info and
  // expect it in the file.
  LoggerTest() {
    g_now = 1765720013;
    m_logger.SetFileLevel(kLogDebug);
    m_logger.SetTraceLevel(kLogInfo);
  }
  // Removes the shared block and the named lock's file that configuring a file creates. The lock
  // path is checked because unlink of an empty path is pointless.
  ~LoggerTest() override {
    if (!m_logger.SharedBlockName().empty()) SharedMemory::Remove(m_logger.SharedBlockName());
    std::string lock =
        NamedMutex::LockFilePath("QzLogging {218202E0-8DD0-4a9f-A8E0-DA2F386262B4}" + m_name);
    if (!lock.empty()) unlink(lock.c_str());
  }

  // Log path in the temp folder; m_name makes the lock, event and block names unique.
  void UseFile() { m_logger.ConfigureFileOutput(m_logPath, m_name); }

  test::TempFolder m_folder;
  std::string m_name = "test" + std::to_string(getpid()) + "_" + std::to_string(++g_nameCounter);
  std::string m_logPath = m_folder / "PowerShell.txt";
  std::string m_archivePath = m_folder / "PowerShell.zip";
  Logger m_logger{&TestClock};
};

// Message returns the line length in UTF-16 units including the prefix, counting a trailing "\n"
// as one unit even though the file gets CR LF. The mark is written once, before the first line.
// "no newline" gets no CR LF, so the next line follows it directly. expected already starts with
// U+FEFF, so substr(2) drops the two bytes the helper puts first.
TEST_F(LoggerTest, FirstLineHasByteOrderMarkAndLineFeedsBecomeCrLf) {
  UseFile();
  std::string time = LocalTimeText(g_now);
  std::string first = "[I 22/00000001] " + time + " - Qz Settings Interface 15.0\n";
  std::string second = "[E 00/00000005] " + time + " - no newline";
  std::string third = time + " - short form\n";

  EXPECT_EQ(m_logger.Message(kLogInfo, kLogModuleApi, 1, "Qz Settings Interface %s\n", "15.0"),
            static_cast<int>(first.size()));
  EXPECT_EQ(m_logger.Message(kLogError, 0, 5, "no newline"), static_cast<int>(second.size()));
  EXPECT_EQ(m_logger.Message(kLogError, kLogModuleShort, 5, "short form\n"),
            static_cast<int>(third.size()));

  std::u16string expected =
      u"\xFEFF" + Utf8ToUtf16(first.substr(0, first.size() - 1) + "\r\n" + second +
                              third.substr(0, third.size() - 1) + "\r\n");
  EXPECT_EQ(test::ReadFileBytes(m_logPath), test::Utf16LeWithBom(expected).substr(2))
      << "one byte-order mark, UTF-16LE, CR LF only where the line ended in a line feed";
  struct stat st;
  ASSERT_EQ(stat(m_logPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log file is owner-only";
}

// The prefix is ASCII, one unit per byte. U+00E9 adds one unit and U+1F600 adds two, 3 in total,
// although the UTF-8 text is 6 bytes.
TEST_F(LoggerTest, LengthCountsUtf16Units) {
  UseFile();
  std::string prefix = "[W 00/00000000] " + LocalTimeText(g_now) + " - ";
  // U+00E9 is one unit, U+1F600 two.
  EXPECT_EQ(m_logger.Message(kLogWarning, 0, 0, "\xC3\xA9\xF0\x9F\x98\x80"),
            static_cast<int>(prefix.size() + 3));
  EXPECT_EQ(ReadLog(m_logPath), prefix + "\xC3\xA9\xF0\x9F\x98\x80");
}

// Returning 0 means dropped. An Info line passes the trace level only: it is counted but never
// creates the file. Bits 0x30 above the level are ignored for the gate and for the letter, which
// is still W.
TEST_F(LoggerTest, LevelsGateTheFile) {
  UseFile();
  m_logger.SetFileLevel(kLogWarning);
  m_logger.SetTraceLevel(kLogInfo);
  EXPECT_EQ(m_logger.Message(kLogDebug, 0, 0, "above both"), 0);
  EXPECT_GT(m_logger.Message(kLogInfo, 0, 0, "passes the trace level only"), 0);
  EXPECT_FALSE(Exists(m_logPath)) << "neither message reaches the file";
  EXPECT_GT(m_logger.Message(kLogWarning | 0x30, 0, 0, "flags above the level bits"), 0);
  EXPECT_NE(ReadLog(m_logPath).find("[W 00/00000000]"), std::string::npos);
}

// Uses the process-wide functions and levels, so the old levels are saved and restored at the end.
// Trace is not enabled at Debug. A zero return with a wild %s argument shows the level is checked
// before any formatting.
TEST(LogFunctions, DroppedMessagesAreNotFormatted) {
  unsigned oldFile = LogFileLevel(), oldTrace = LogTraceLevel();
  LogSetFileLevel(kLogInfo);
  LogSetTraceLevel(kLogDebug);
  // Formatting this would read through a wild pointer.
  const char *wild = reinterpret_cast<const char *>(uintptr_t{8});
  EXPECT_FALSE(LogTraceEnabled());
  EXPECT_EQ(LogTrace("%s", wild), 0);
  EXPECT_EQ(LogMessage(kLogTrace, 0, 0, "%s", wild), 0);
  int evaluated = 0;
  QZ_TRACE("%d", ++evaluated);
  EXPECT_EQ(evaluated, 0) << "QZ_TRACE skips its arguments when tracing is off";

  LogSetTraceLevel(kLogTraceAll);
  EXPECT_TRUE(LogTraceEnabled());
  QZ_TRACE("%d", ++evaluated);
  EXPECT_EQ(evaluated, 1);
  EXPECT_GT(LogTrace("traced %d", 1), 0);
  LogSetFileLevel(oldFile);
  LogSetTraceLevel(oldTrace);
}

// Every line in the file must be one whole line of one writer:
// "[I 00/000000ww] <24-character time> - writer w line n xxx...x".
void ExpectWholeLines(const std::string &text, size_t expectedLines, size_t padding) {
  size_t count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without its CR LF";
    std::string line = text.substr(start, end - start);
    unsigned id = 0, writer = 0, number = 0;
    int timeEnd = 0, tail = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "[I 00/%8X] %*24c%n - writer %u line %u %n", &id, &timeEnd,
                          &writer, &number, &tail),
              3)
        << line;
    EXPECT_EQ(timeEnd, 40) << line;
    EXPECT_EQ(id, writer) << line;
    EXPECT_EQ(line.substr(static_cast<size_t>(tail)), std::string(padding, 'x')) << line;
    ++count;
    start = end + 2;
  }
  EXPECT_EQ(count, expectedLines);
}

// Eight threads each write 250 lines of over 200 characters through one logger. Long lines make
// any split write show up in ExpectWholeLines.
TEST_F(LoggerTest, ManyThreadsWriteWholeLines) {
  UseFile();
  constexpr int kThreads = 8, kLines = 250;
  std::string padding(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        m_logger.Message(kLogInfo, 0, static_cast<uint32_t>(t), "writer %d line %d %s\n", t, i,
                         padding.c_str());
      }
    });
  }
  for (std::thread &t : threads) t.join();
  ExpectWholeLines(ReadLog(m_logPath), kThreads * kLines, padding.size());
}

// Each child builds its own Logger with the same name, so all children share one named lock and
// one file. _exit leaves the child without running test-framework teardown or atexit handlers. The
// parent's logger is not configured while the children write.
TEST_F(LoggerTest, ProcessesShareTheLockAndWriteWholeLines) {
  constexpr int kProcesses = 3, kLines = 300;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Logger child;
      child.SetFileLevel(kLogInfo);
      child.ConfigureFileOutput(m_logPath, m_name);
      std::string padding(300, 'x');
      for (int i = 0; i < kLines; ++i)
        child.Message(kLogInfo, 0, static_cast<uint32_t>(p), "writer %d line %d %s\n", p, i,
                      padding.c_str());
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  m_logger.ConfigureFileOutput("", m_name);  // so the fixture finds the shared block's name
  ExpectWholeLines(ReadLog(m_logPath), kProcesses * kLines, 300);
}

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned long method = 0;
  tm_unz date = {};
};

// Walks every entry, reading its name, compression method, stored date and full data.
// unzCloseCurrentFile reports a CRC mismatch, so a corrupt entry fails here. A missing or
// unreadable archive gives an empty vector, which the callers' size checks catch.
std::vector<ZipEntry> ReadZip(const std::string &path) {
  std::vector<ZipEntry> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return entries;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    ZipEntry entry;
    unz_file_info64 info;
    char name[512];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    entry.name = name;
    entry.method = info.compression_method;
    entry.date = info.tmu_date;
    if (unzOpenCurrentFile(zip) != UNZ_OK) break;
    char buffer[4096];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
      entry.data.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << "entry read to its end without error";
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC matches";
    entries.push_back(entry);
  }
  unzClose(zip);
  return entries;
}

// Backup names use UTC of the rotation time and the log's base name. Tests join the result with
// m_folder to get the backup's full path.
std::string ExpectedBackupName(int64_t now) {
  time_t t = static_cast<time_t>(now);
  std::tm utc = {};
  gmtime_r(&t, &utc);
  return LogBackupName("PowerShell.txt", utc);
}

// Sets both access and modification time, so the archived entry's date can be compared with a
// known value.
void SetWriteTime(const std::string &path, time_t seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A file exactly at the maximum is not rotated; one byte over is. Rotation renames the log to the
// backup, deflates it into the archive dated by the backup's local modification time, deletes the
// backup, and logs two Info lines into the new file with ids 0x64 and 0. tm_unz stores the full
// year and a 0-based month. Seconds are not compared because zip dates keep them in two-second
// steps.
TEST_F(LoggerTest, RotatesOneByteOverTheMaximumNotAtIt) {
  UseFile();
  for (int i = 0; i < 50; ++i) m_logger.Message(kLogInfo, 0, 0, "filler line %d\n", i);
  std::string before = test::ReadFileBytes(m_logPath);
  const time_t written = 1700000000;
  SetWriteTime(m_logPath, written);

  m_logger.SetMaxSize(static_cast<uint32_t>(before.size()));
  m_logger.ConfigureRotation(m_archivePath, kLogRotateBySize);
  EXPECT_FALSE(Exists(m_archivePath)) << "a file exactly at the maximum stays";
  EXPECT_EQ(test::ReadFileBytes(m_logPath), before);

  m_logger.SetMaxSize(static_cast<uint32_t>(before.size() - 1));
  m_logger.CheckRotation();
  std::string backup = m_folder / ExpectedBackupName(g_now);
  EXPECT_FALSE(Exists(backup)) << "the temporary backup is deleted";
  std::vector<ZipEntry> entries = ReadZip(m_archivePath);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, ExpectedBackupName(g_now));
  EXPECT_EQ(entries[0].data, before);
  EXPECT_EQ(entries[0].method, static_cast<unsigned long>(Z_DEFLATED));
  std::tm local = {};
  localtime_r(&written, &local);
  EXPECT_EQ(entries[0].date.tm_year, static_cast<unsigned>(local.tm_year + 1900));
  EXPECT_EQ(entries[0].date.tm_mon, static_cast<unsigned>(local.tm_mon));
  EXPECT_EQ(entries[0].date.tm_mday, static_cast<unsigned>(local.tm_mday));
  EXPECT_EQ(entries[0].date.tm_hour, static_cast<unsigned>(local.tm_hour));
  EXPECT_EQ(entries[0].date.tm_min, static_cast<unsigned>(local.tm_min));

  std::string after = ReadLog(m_logPath);
  EXPECT_NE(after.find("[I 00/00000064] " + LocalTimeText(g_now) + " - Renaming log file from " +
                       m_logPath + " to " + backup + "\r\n"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("[I 00/00000000] " + LocalTimeText(g_now) + " - Added " + backup +
                       " to archive file " + m_archivePath + "\r\n"),
            std::string::npos)
      << after;
  struct stat st;
  ASSERT_EQ(stat(m_archivePath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the archive is owner-only";
}

// Each round moves the clock an hour so the backup name differs, and ten lines exceed the 100-byte
// maximum. After the second round the archive still holds one entry with that round's name, so it
// is replaced rather than appended to.
TEST_F(LoggerTest, ArchiveHoldsOnlyTheLatestRotatedLog) {
  UseFile();
  m_logger.SetMaxSize(100);
  m_logger.ConfigureRotation(m_archivePath, kLogRotateBySize);
  for (int round = 0; round < 2; ++round) {
    g_now += 3600;  // another backup name each round
    for (int i = 0; i < 10; ++i) m_logger.Message(kLogInfo, 0, 0, "round %d line %d\n", round, i);
    std::string before = test::ReadFileBytes(m_logPath);
    m_logger.CheckRotation();
    std::vector<ZipEntry> entries = ReadZip(m_archivePath);
    ASSERT_EQ(entries.size(), 1u) << "round " << round;
    EXPECT_EQ(entries[0].name, ExpectedBackupName(g_now));
    EXPECT_EQ(entries[0].data, before);
  }
}

// ConfigureRotation with no file yet does nothing. The first message creates the file and records
// the check time. Only more than kLogRotationInterval seconds later does a message trigger a
// check, which happens before the line is written, so the 301 line starts the new file.
TEST_F(LoggerTest, ChecksEveryThreeHundredSecondsAndOnceTheFileExists) {
  UseFile();
  m_logger.SetMaxSize(10);
  m_logger.ConfigureRotation(m_archivePath, kLogRotateBySize);  // no file yet: nothing to do
  EXPECT_FALSE(Exists(m_archivePath));
  m_logger.Message(kLogInfo, 0, 0, "first line records the check time\n");
  g_now += kLogRotationInterval;
  m_logger.Message(kLogInfo, 0, 0, "300 seconds later: no check\n");
  EXPECT_FALSE(Exists(m_archivePath));
  g_now += 1;
  m_logger.Message(kLogInfo, 0, 0, "301 seconds later: checked\n");
  std::vector<ZipEntry> entries = ReadZip(m_archivePath);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].data.find("\0\x33\0\x30\0\x30\0"), std::string::npos)
      << "both earlier lines are archived";
  std::string now = ReadLog(m_logPath);
  EXPECT_NE(now.find("301 seconds later: checked\r\n"), std::string::npos)
      << "the line goes to the new file";
  EXPECT_EQ(now.find("300 seconds later"), std::string::npos);
}

// The archive's folder does not exist, so opening it fails. ConfigureRotation rotates right away,
// keeps the backup with the old bytes, and logs the error with id 0 into the new file.
TEST_F(LoggerTest, BackupStaysWhenTheArchiveCannotBeWritten) {
  UseFile();
  for (int i = 0; i < 5; ++i) m_logger.Message(kLogInfo, 0, 0, "line %d\n", i);
  std::string before = test::ReadFileBytes(m_logPath);
  std::string archive = m_folder / "missing/PowerShell.zip";
  m_logger.SetMaxSize(1);
  m_logger.ConfigureRotation(archive, kLogRotateBySize);
  std::string backup = m_folder / ExpectedBackupName(g_now);
  EXPECT_EQ(test::ReadFileBytes(backup), before) << "the rotated log is kept, not deleted";
  std::string after = ReadLog(m_logPath);
  EXPECT_NE(after.find("[E 00/00000000] " + LocalTimeText(g_now) +
                       " - Failed to open archive file " + archive + "\r\n"),
            std::string::npos)
      << after;
}

// Even with a 1-byte maximum, an empty archive path or mode -1 each turn rotation off.
TEST_F(LoggerTest, NoRotationWithoutModeOrArchive) {
  UseFile();
  m_logger.Message(kLogInfo, 0, 0, "some text\n");
  m_logger.SetMaxSize(1);
  m_logger.ConfigureRotation("", kLogRotateBySize);
  m_logger.ConfigureRotation(m_archivePath, -1);
  EXPECT_FALSE(Exists(m_archivePath));
  EXPECT_EQ(ReadLog(m_logPath).find("Renaming"), std::string::npos);
}

// The monitor's side: it creates the event; the logger only opens it.
class SharedBlockTest : public LoggerTest {
 protected:
  // An empty path sets only the names, which is enough to create the shared block, as
  // NamesFollowTheMutexName checks under /dev/shm.
  SharedBlockTest() { m_logger.ConfigureFileOutput("", m_name); }
  ~SharedBlockTest() override {
    if (m_event != SEM_FAILED) {
      sem_close(m_event);
      sem_unlink(PosixObjectName(m_logger.EventName()).c_str());
    }
  }
  void CreateEvent() {
    // O_EXCL with an initial count of 0 makes this test the creator, like the monitor. The
    // destructor closes and unlinks it.
    m_event = sem_open(PosixObjectName(m_logger.EventName()).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(m_event, SEM_FAILED);
  }
  // Reopens the block by name and copies all kLogBlockSize bytes. It returns an empty string if
  // the block cannot be opened.
  std::string Block() {
    std::unique_ptr<SharedMemory> view =
        SharedMemory::CreateOrOpen(m_logger.SharedBlockName(), kLogBlockSize);
    return view ? std::string(reinterpret_cast<char *>(view->data()), kLogBlockSize)
                : std::string();
  }
  // Reads four bytes at offset as a little-endian value, highest byte first into the shift.
  static uint32_t UInt32At(const std::string &block, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | static_cast<uint8_t>(block[offset + static_cast<size_t>(i)]);
    return v;
  }
  // Collects UTF-16LE units until a zero unit or the flags field, whichever comes first.
  static std::u16string TextOf(const std::string &block) {
    std::u16string text;
    for (size_t i = 0; i + 1 < kLogBlockFlagsOffset; i += 2) {
      char16_t c = static_cast<char16_t>(static_cast<uint8_t>(block[i]) |
                                         (static_cast<uint8_t>(block[i + 1]) << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    return text;
  }
  sem_t *m_event = SEM_FAILED;
};

// The event name is "Global\\" plus the logging mutex name plus "trigger", and the block name adds
// "_MEM". PosixObjectName maps the block name to its POSIX shared memory name, which must exist
// with mode 0600 and exactly kLogBlockSize bytes.
TEST_F(SharedBlockTest, NamesFollowTheMutexName) {
  std::string mutex = "QzLogging {218202E0-8DD0-4a9f-A8E0-DA2F386262B4}" + m_name;
  EXPECT_EQ(m_logger.EventName(), "Global\\" + mutex + "trigger");
  EXPECT_EQ(m_logger.SharedBlockName(), "Global\\" + mutex + "trigger_MEM");
  struct stat st;
  ASSERT_EQ(stat(("/dev/shm" + PosixObjectName(m_logger.SharedBlockName())).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kLogBlockSize));
}

// Without the event the logger copies nothing, so the block stays all zeros.
TEST_F(SharedBlockTest, WithoutEventNothingIsCopied) {
  m_logger.Message(kLogError, 0, 9, "nobody watches\n");
  EXPECT_EQ(Block(), std::string(kLogBlockSize, '\0'));
}

// The copy holds only the formatted body, with "\n" and no CR. The flags field keeps the full
// value including 0x40, and the id is stored beside it. Posting when the semaphore is already 1
// leaves it at 1, so it acts as a set event. Critical and Info messages leave the block unchanged.
TEST_F(SharedBlockTest, ErrorsAndWarningsReachTheMonitor) {
  CreateEvent();
  m_logger.Message(kLogWarning | 0x40, 0x22, 0x77, "disk %s\n", "full");
  std::string block = Block();
  EXPECT_EQ(TextOf(block), u"disk full\n") << "the message without the bracket and time";
  EXPECT_EQ(UInt32At(block, kLogBlockFlagsOffset), static_cast<uint32_t>(kLogWarning | 0x40));
  EXPECT_EQ(UInt32At(block, kLogBlockIdOffset), 0x77u);
  int value = -1;
  sem_getvalue(m_event, &value);
  EXPECT_EQ(value, 1) << "the event is set";

  m_logger.Message(kLogError, 0, 1, "second\n");
  sem_getvalue(m_event, &value);
  EXPECT_EQ(value, 1) << "an event stays set, it does not count";
  EXPECT_EQ(TextOf(Block()), u"second\n");

  m_logger.Message(kLogCritical, 0, 2, "critical is not copied\n");
  m_logger.Message(kLogInfo, 0, 3, "information is not copied\n");
  EXPECT_EQ(TextOf(Block()), u"second\n");
}

// The 600 characters are cut to kLogBlockTextUnits - 1 units and followed by a zero unit, and the
// id is still written.
TEST_F(SharedBlockTest, LongTextIsCutAndTerminated) {
  CreateEvent();
  std::string longText(600, 'a');
  m_logger.Message(kLogError, 0, 1, "%s", longText.c_str());
  std::string block = Block();
  EXPECT_EQ(TextOf(block), std::u16string(kLogBlockTextUnits - 1, u'a'));
  EXPECT_EQ(block.substr(2 * (kLogBlockTextUnits - 1), 2), std::string(2, '\0'));
  EXPECT_EQ(UInt32At(block, kLogBlockIdOffset), 1u);
}

}  // namespace
}  // namespace qz
