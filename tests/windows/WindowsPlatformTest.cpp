// The platform headers on Windows: the registry, named kernel objects, shell
// folders, module paths, files and time, each against the system itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/SharedMemory.h"
#include "platform/Time.h"

// After our headers: <windows.h> macros would rewrite names in them.
#include <windows.h>

namespace qz {
namespace {

// The name carries the process id, so separate runs do not meet on one kernel object.
std::string UniqueName(const char *what) {
  return std::string("QzTest ") + what + " " + std::to_string(GetCurrentProcessId());
}

// Values written with the registry functions come back through the platform
// header once QZ_REGISTRY_FILE is not set; when it is, the file wins.
TEST(WindowsRegistry, ReadsTheSystemRegistryUnlessAFileIsNamed) {
  const std::string sub = "SOFTWARE\\Qz\\QzTest" + std::to_string(GetCurrentProcessId());
  // The name is widened byte by byte, which is correct only because it is ASCII.
  const std::wstring wideSub(sub.begin(), sub.end());
  HKEY key = nullptr;
  // KEY_WOW64_64KEY selects the 64-bit registry view, and the deletion below uses the same flag.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, wideSub.c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD debug = 7;
  RegSetValueExW(key, L"Debug", 0, 4 /* REG_DWORD */, reinterpret_cast<const BYTE *>(&debug),
                 sizeof debug);
  const wchar_t file[] = L"C:\\logs\\h\u00e9llo.txt";
  // sizeof includes the terminating wide null, which REG_SZ data stores.
  RegSetValueExW(key, L"File", 0, 1 /* REG_SZ */, reinterpret_cast<const BYTE *>(file),
                 sizeof file);
  RegCloseKey(key);

  // In the Windows C runtime an empty value removes the variable, so the system registry is read.
  _putenv_s("QZ_REGISTRY_FILE", "");
  std::optional<reg::RegistryKey> opened = reg::RegistryKey::OpenLocalMachine(sub);
  ASSERT_TRUE(opened.has_value());
  uint32_t value = 0;
  // The lowercase "debug" finds the value written as "Debug".
  EXPECT_TRUE(opened->GetDWord("debug", value)) << "names are case-insensitive";
  EXPECT_EQ(value, 7u);
  std::u16string text;
  EXPECT_TRUE(opened->GetString("File", text));
  EXPECT_EQ(text, u"C:\\logs\\h\u00e9llo.txt");
  EXPECT_FALSE(reg::RegistryKey::OpenLocalMachine(sub + "\\Missing").has_value());

  const std::filesystem::path regFile = std::filesystem::temp_directory_path() /
                                        ("qztest" + std::to_string(GetCurrentProcessId()) + ".reg");
  {
    FILE *out = _wfopen(regFile.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    const std::string body = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" +
                             sub + "]\r\n\"Debug\"=dword:00000002\r\n";
    fwrite(body.data(), 1, body.size(), out);
    fclose(out);
  }
  // With the file named, Debug reads 2 instead of 7. File, which only the system key has, is not
  // found, so the file replaces the registry rather than adding to it.
  _putenv_s("QZ_REGISTRY_FILE", regFile.string().c_str());
  opened = reg::RegistryKey::OpenLocalMachine(sub);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->GetDWord("Debug", value));
  EXPECT_EQ(value, 2u) << "the named file is read first";
  EXPECT_FALSE(opened->GetString("File", text));
  // The variable is cleared again so that later tests read the system registry.
  _putenv_s("QZ_REGISTRY_FILE", "");
  std::filesystem::remove(regFile);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wideSub.c_str(), KEY_WOW64_64KEY, 0);
}

TEST(WindowsKernelObjects, NamedMutexExcludesAnotherHolderOfTheName) {
  const std::string name = UniqueName("mutex");
  std::unique_ptr<NamedMutex> first = NamedMutex::Create(name);
  std::unique_ptr<NamedMutex> second = NamedMutex::Create(name);
  ASSERT_TRUE(first && second);
  first->lock();
  // The same thread taking the lock twice does not deadlock, and it must unlock twice.
  first->lock();  // recursive for its owner
  std::atomic<bool> taken{false};
  std::thread other([&] {
    second->lock();
    taken = true;
    second->unlock();
  });
  // The check relies on timing: after 200 ms, taken is still false while the other thread waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(taken.load());
  first->unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken.load()) << "still held once";
  first->unlock();
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(WindowsKernelObjects, NamedEventOpensOnlyWhatAMonitorCreated) {
  const std::string name = UniqueName("event");
  // Open only finds an existing object and never creates one.
  EXPECT_EQ(NamedEvent::Open(name), nullptr);
  const std::wstring wide(name.begin(), name.end());
  // The event is auto-reset and starts unsignaled, so a zero-timeout wait shows its state.
  HANDLE monitor = CreateEventW(nullptr, FALSE, FALSE, wide.c_str());
  ASSERT_NE(monitor, nullptr);
  std::unique_ptr<NamedEvent> event = NamedEvent::Open(name);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(monitor, 0), WAIT_TIMEOUT);
  event->Set();
  // Because the event is auto-reset, this successful wait also resets it.
  EXPECT_EQ(WaitForSingleObject(monitor, 0), WAIT_OBJECT_0);
  CloseHandle(monitor);
}

TEST(WindowsKernelObjects, SharedMemoryIsOneBlockForBothOpeners) {
  const std::string name = UniqueName("block");
  std::unique_ptr<SharedMemory> a = SharedMemory::CreateOrOpen(name, 4096);
  std::unique_ptr<SharedMemory> b = SharedMemory::CreateOrOpen(name, 4096);
  ASSERT_TRUE(a && b);
  // The 9 bytes include the terminating null, so the comparison through b stops there.
  std::memcpy(a->data(), "settings", 9);
  EXPECT_STREQ(reinterpret_cast<const char *>(b->data()), "settings");
  // Asking for 1 MiB under the name of an existing 4096-byte block returns null.
  EXPECT_EQ(SharedMemory::CreateOrOpen(name, 1 << 20), nullptr)
      << "a smaller block is not taken for a bigger one";
}

TEST(WindowsFolders, KnownFoldersAndModulePathsComeFromTheSystem) {
  const std::string roaming = RoamingAppDataFolder(true);
  ASSERT_FALSE(roaming.empty());
  // The folders come back as UTF-8, hence u8path.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(roaming)));
  EXPECT_FALSE(FontsFolder(false).empty());
  const std::string exe = HostExecutablePath();
  EXPECT_EQ(std::filesystem::u8path(exe).filename(), "test_platform.exe");
  // They match because the platform code is linked into the test program rather than into a
  // separate module.
  EXPECT_EQ(ThisModulePath(), exe) << "the code is linked into the program";
  EXPECT_FALSE(ComputerName().empty());
}

TEST(WindowsFiles, AppendRenameAndRemoveWithUnicodeNames) {
  // The folder name holds é and spaces to test Unicode paths.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("qztest \u00e9 " + std::to_string(GetCurrentProcessId()));
  const std::string dir = folder.u8string();
  ASSERT_EQ(MakeFolder(dir.c_str()), 0);
  EXPECT_EQ(MakeFolder(dir.c_str()), EEXIST);
  const std::string log = dir + kPathSeparator + "log.txt";
  // The "BOM" header is written only when the file is created. 3 + 3 + 3 bytes give "BOMonetwo",
  // size 9.
  EXPECT_EQ(AppendToFile(log, "BOM", "one"), 0);
  EXPECT_EQ(AppendToFile(log, "BOM", "two"), 0);
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(log, 100, bytes), 0);
  EXPECT_EQ(bytes, "BOMonetwo");
  // A limit of 4 below the file's 9 bytes gives EFBIG.
  EXPECT_EQ(ReadWholeFile(log, 4, bytes), EFBIG);
  FileStatus status;
  ASSERT_EQ(GetFileStatus(log, status), 0);
  EXPECT_EQ(status.size, 9u);
  EXPECT_FALSE(status.folder);
  EXPECT_LT(std::abs(static_cast<long long>(status.modified - time(nullptr))), 60);
  const std::string moved = dir + kPathSeparator + "moved.txt";
  EXPECT_EQ(CreateNewFile(moved), 0);
  EXPECT_EQ(CreateNewFile(moved), EEXIST);
  // Renaming onto the existing moved.txt replaces it.
  EXPECT_EQ(RenameFile(log, moved), 0) << "replaces the target";
  EXPECT_EQ(GetFileStatus(log, status), ENOENT);
  EXPECT_EQ(RemoveFile(moved), 0);
  EXPECT_EQ(RemoveFile(moved), ENOENT);
  std::filesystem::remove_all(folder);
}

TEST(WindowsTime, LocalOffsetMatchesTheBrokenDownTimes) {
  const time_t now = time(nullptr);
  const std::tm utc = UtcTimeOf(now);
  const std::tm local = LocalTimeOf(now);
  std::tm utcCopy = utc, localCopy = local;
  const int32_t offset = LocalUtcOffsetAt(now);
  // _mkgmtime reads both times as UTC, so their difference is the offset in seconds: local 14:00
  // against UTC 12:00 gives 7200. Copies are passed because _mkgmtime may normalize its argument.
  EXPECT_EQ(_mkgmtime(&localCopy) - _mkgmtime(&utcCopy), offset);
}

}  // namespace
}  // namespace qz
