// The logger behind the functions of Log.h. One process-wide instance serves
// the library; tests make their own instances with their own names and clock.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "support/Log.h"

namespace qz {

class NamedMutex;
class SharedMemory;

// Size and layout of the block a monitor reads: 512 UTF-16 units of text,
// then the flags and the id (little-endian 32-bit).
constexpr size_t kLogBlockTextUnits = 512;
constexpr size_t kLogBlockFlagsOffset = 1024;
constexpr size_t kLogBlockIdOffset = 1028;
constexpr size_t kLogBlockSize = 1032;
// Seconds between two rotation checks.
constexpr int64_t kLogRotationInterval = 300;
constexpr int kLogRotateBySize = 4;

class Logger {
 public:
  using Clock = int64_t (*)();  // seconds since 1970

  explicit Logger(Clock clock = nullptr);
  ~Logger();
  Logger(const Logger &) = delete;
  Logger &operator=(const Logger &) = delete;

  // The library's instance; never destroyed, so late loggers stay safe.
  static Logger &Instance();

  bool Drops(unsigned level) const noexcept {
    return level > m_fileLevel.load(std::memory_order_relaxed) &&
           level > m_traceLevel.load(std::memory_order_relaxed);
  }
  int Message(unsigned flags, unsigned module, uint32_t id, const char *format, ...)
      __attribute__((format(QZ_PRINTF_FORMAT, 5, 6)));
  int MessageV(unsigned flags, unsigned module, uint32_t id, const char *format, va_list args)
      __attribute__((format(QZ_PRINTF_FORMAT, 5, 0)));

  void ConfigureFileOutput(const std::string &path, const std::string &name);
  void ConfigureRotation(const std::string &archivePath, int mode);
  void SetMaxSize(uint32_t bytes) { m_maxSize.store(bytes, std::memory_order_relaxed); }
  void SetFileLevel(unsigned level) { m_fileLevel.store(level, std::memory_order_relaxed); }
  void SetTraceLevel(unsigned level) { m_traceLevel.store(level, std::memory_order_relaxed); }
  void SetEventSource(const std::string &source, const std::string &appName);
  // The logger's own failures, for when the file cannot take them.
  void ReportToEventLog(const std::string &text);

  // Rotates when the log file is larger than the maximum size.
  void CheckRotation();

  unsigned FileLevel() const noexcept { return m_fileLevel.load(std::memory_order_relaxed); }
  unsigned TraceLevel() const noexcept { return m_traceLevel.load(std::memory_order_relaxed); }
  uint32_t MaxSize() const noexcept { return m_maxSize.load(std::memory_order_relaxed); }
  std::string FilePath() const;
  std::string ArchivePath() const;
  int RotationMode() const;
  // Names of the monitor's event and shared block (empty until configured).
  std::string EventName() const;
  std::string SharedBlockName() const;

 private:
  struct Settings {
    std::string filePath;
    std::string archivePath;
    int rotationMode = -1;
    std::string eventName;
    std::string sharedName;
    std::string eventSource = "Qz Application";
    std::string appName;
  };
  // Holds the in-process lock and, once configured, the cross-process one.
  class WriteLock {
   public:
    explicit WriteLock(Logger &logger);
    ~WriteLock();
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

   private:
    Logger &m_logger;
    NamedMutex *m_named;
  };

  void CreateKernelObjects(const std::string &name);
  void TickRotationClock(bool reachesFile, int64_t now);
  void AppendToFile(const std::string &path, const std::u16string &line);
  void SignalMonitor(unsigned flags, uint32_t id, const std::u16string &message);
  Settings SettingsSnapshot() const;

  Clock m_clock;
  std::atomic<unsigned> m_fileLevel{kLogDebug + 1};  // 5
  std::atomic<unsigned> m_traceLevel{kLogInfo};      // 3
  std::atomic<uint32_t> m_maxSize{0};
  std::atomic<int64_t> m_lastCheck{0};  // 0: no check time recorded yet
  std::atomic<int> m_rotationBusy{0};   // taken by compare-and-swap only

  mutable std::recursive_mutex m_lock;  // guards everything below
  Settings m_settings;
  bool m_objectsCreated = false;
  std::unique_ptr<NamedMutex> m_crossProcess;
  std::unique_ptr<SharedMemory> m_block;
};

}  // namespace qz
