/*
 * Implements the logger. MessageV filters by level, formats the text, stamps it with the injected
 * clock and builds the prefix through LogLine. Under WriteLock it appends the line to the file as
 * UTF-16LE and, for errors and warnings, copies the message into the shared block and sets the
 * named event a monitor waits on. Configuration changes m_settings under the recursive m_lock. The
 * first ConfigureFileOutput creates the named mutex, event and block names, and the shared block;
 * from then on WriteLock also takes the cross-process mutex. Rotation is driven from MessageV
 * through TickRotationClock.
 */
#include "support/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/EventLog.h"
#include "platform/Files.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"
#include "platform/TextConv.h"
#include "platform/Time.h"
#include "support/LogLine.h"

namespace qz {
namespace {

constexpr const char *kMutexPrefix = "QzLogging {218202E0-8DD0-4a9f-A8E0-DA2F386262B4}";
constexpr uint32_t kEventIdLoggerFailure = 5000;

// Default clock: whole seconds from time(), used when the constructor gets no clock.
int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

// Tries a 512-byte buffer on a copy of the argument list, since vsnprintf consumes the list it is
// given. A longer result is formatted again from the original list into a string sized to the
// reported length. For example, n = 700 gives a 700-character string, written with size 701 so the
// terminator lands in the string's own spare slot.
std::string FormatMessage(const char *format, va_list args) {
  if (!format) return std::string();
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A format error yields an empty message; the prefix is still written.
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

void PutUtf16Le(std::string &bytes, char16_t c) {
  bytes.push_back(static_cast<char>(c & 0xFF));
  bytes.push_back(static_cast<char>(c >> 8));
}

// For example, 0x01020304 is stored as bytes 04 03 02 01.
void PutUInt32Le(uint8_t *at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The in-process lock is taken before the named one and released after it. m_crossProcess is read
// under m_lock, so a mutex created by ConfigureFileOutput is seen consistently.
Logger::WriteLock::WriteLock(Logger &logger) : m_logger(logger) {
  m_logger.m_lock.lock();
  m_named = m_logger.m_crossProcess.get();
  if (m_named) m_named->lock();
}

Logger::WriteLock::~WriteLock() {
  if (m_named) m_named->unlock();
  m_logger.m_lock.unlock();
}

// A null clock falls back to SystemClock; tests pass a fixed clock instead.
Logger::Logger(Clock clock) : m_clock(clock ? clock : &SystemClock) {}

Logger::~Logger() = default;

Logger &Logger::Instance() {
  static Logger *instance = new Logger();
  return *instance;
}

int Logger::Message(unsigned flags, unsigned module, uint32_t id, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = MessageV(flags, module, id, format, args);
  va_end(args);
  return length;
}

int Logger::MessageV(unsigned flags, unsigned module, uint32_t id, const char *format,
                     va_list args) {
  // The low four bits of `flags` are the level; the whole value is still passed to the monitor.
  unsigned level = flags & 15;
  if (Drops(level)) return 0;

  std::string message = FormatMessage(format, args);
  // One clock reading serves both the timestamp and the rotation tick.
  int64_t now = m_clock();
  time_t seconds = static_cast<time_t>(now);
  const std::tm local = LocalTimeOf(seconds);
  std::string line = LogLinePrefix(level, module, id, LogTimeText(local));
  line += message;
  std::u16string wide = Utf8ToUtf16(line);

  // The tick depends only on the file level, even while no file path is set.
  bool reachesFile = level <= FileLevel();
  // Called before WriteLock is taken here; CheckRotation takes that lock itself around its file
  // steps.
  TickRotationClock(reachesFile, now);

  WriteLock lock(*this);
  if (reachesFile && !m_settings.filePath.empty()) AppendToFile(m_settings.filePath, wide);
  // The monitor sees only errors and warnings, whatever the file level, and only once the shared
  // block exists.
  if (m_block && (level == kLogError || level == kLogWarning))
    SignalMonitor(flags, id, Utf8ToUtf16(message));
  // Returns the number of UTF-16 units in the whole line, prefix included, even when nothing was
  // written.
  return static_cast<int>(wide.size());
}

// Only lines that reach the file move the clock: a stream of trace lines
// that are not written must not keep postponing the size check forever.
void Logger::TickRotationClock(bool reachesFile, int64_t now) {
  if (!reachesFile) return;
  // The first file-bound line only records the time. For example, with last = 1000, a line at 1301
  // triggers a check and a line at 1300 does not. Of several threads past the interval, only the
  // one whose compare-and-swap wins runs the check.
  int64_t last = m_lastCheck.load();
  if (last == 0) {
    m_lastCheck.compare_exchange_strong(last, now);
  } else if (now - last > kLogRotationInterval && m_lastCheck.compare_exchange_strong(last, now)) {
    CheckRotation();
  }
}

void Logger::AppendToFile(const std::string &path, const std::u16string &line) {
  // A trailing LF is written as CRLF, so "ab\n" becomes 61 00 62 00 0D 00 0A 00; LFs inside the
  // line are left as they are.
  bool endsWithLineFeed = !line.empty() && line.back() == u'\n';
  size_t units = endsWithLineFeed ? line.size() - 1 : line.size();

  std::string bytes;
  bytes.reserve(2 * units + 4);
  for (size_t i = 0; i < units; ++i) PutUtf16Le(bytes, line[i]);
  if (endsWithLineFeed) {
    PutUtf16Le(bytes, u'\r');
    PutUtf16Le(bytes, u'\n');
  }
  std::string byteOrderMark;
  // The byte-order mark FF FE is handed to the platform append together with the line bytes.
  PutUtf16Le(byteOrderMark, u'\xFEFF');
  // One write per line keeps lines whole; a lost line has nowhere to be reported.
  qz::AppendToFile(path, byteOrderMark, bytes);
}

void Logger::SignalMonitor(unsigned flags, uint32_t id, const std::u16string &message) {
  // The event is opened by name on each call; without a monitor, the block is not touched.
  std::unique_ptr<NamedEvent> event = NamedEvent::Open(m_settings.eventName);
  if (!event) return;  // no monitor: nothing is copied
  uint8_t *block = m_block->data();
  // At most 511 units are copied, leaving room for the NUL inside the 1024 text bytes ahead of the
  // flags at offset 1024. For example, a 600-unit message copies 511 units, or 510 when unit 510
  // is a high surrogate.
  size_t units = std::min(message.size(), kLogBlockTextUnits - 1);
  if (units < message.size() && units > 0 && message[units - 1] >= 0xD800 &&
      message[units - 1] <= 0xDBFF) {
    --units;  // never leave half a surrogate pair
  }
  for (size_t i = 0; i < units; ++i) {
    block[2 * i] = static_cast<uint8_t>(message[i] & 0xFF);
    block[2 * i + 1] = static_cast<uint8_t>(message[i] >> 8);
  }
  // Terminates the text right after the copied units.
  block[2 * units] = 0;
  block[2 * units + 1] = 0;
  PutUInt32Le(block + kLogBlockFlagsOffset, flags);
  PutUInt32Le(block + kLogBlockIdOffset, id);
  event->Set();
}

void Logger::ConfigureFileOutput(const std::string &path, const std::string &name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_settings.filePath = path;
  // Only the first call creates the kernel objects; later calls change the path but keep the names
  // from the first `name`.
  if (!m_objectsCreated) {
    m_objectsCreated = true;
    CreateKernelObjects(name);
  }
}

void Logger::CreateKernelObjects(const std::string &name) {
  // The event name is "Global\\" + mutex name + "trigger", and the block name is the event name +
  // "_MEM".
  std::string mutexName = kMutexPrefix + name;
  m_settings.eventName = "Global\\" + mutexName + "trigger";
  m_settings.sharedName = m_settings.eventName + "_MEM";
  m_crossProcess = NamedMutex::Create(mutexName);
  // On failure m_crossProcess stays null, and WriteLock then takes only the in-process lock.
  if (!m_crossProcess) ReportToEventLog("Cannot create the log lock " + mutexName);
  m_block = SharedMemory::CreateOrOpen(m_settings.sharedName, kLogBlockSize);
  if (m_block) {
    // The block is zeroed whether it was created or opened.
    std::memset(m_block->data(), 0, kLogBlockSize);
  } else {
    ReportToEventLog("Cannot map the shared log block " + m_settings.sharedName);
  }
}

void Logger::ConfigureRotation(const std::string &archivePath, int mode) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_settings.archivePath = archivePath;
    m_settings.rotationMode = mode;
  }
  // Runs outside the guard; CheckRotation takes its own copy of the settings.
  CheckRotation();
}

void Logger::SetEventSource(const std::string &source, const std::string &appName) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_settings.eventSource = source;
  m_settings.appName = appName;
}

void Logger::ReportToEventLog(const std::string &text) {
  Settings settings = SettingsSnapshot();
  // Prefixes the application name when one was set, for example "app: Cannot create the log lock
  // ...".
  std::string line = settings.appName.empty() ? text : settings.appName + ": " + text;
  ReportEvent(settings.eventSource, EventType::Error, kEventIdLoggerFailure, line);
}

// Returns a copy taken under the lock, so callers read consistent settings without holding it.
Logger::Settings Logger::SettingsSnapshot() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_settings;
}

std::string Logger::FilePath() const { return SettingsSnapshot().filePath; }
std::string Logger::ArchivePath() const { return SettingsSnapshot().archivePath; }
int Logger::RotationMode() const { return SettingsSnapshot().rotationMode; }
std::string Logger::EventName() const { return SettingsSnapshot().eventName; }
std::string Logger::SharedBlockName() const { return SettingsSnapshot().sharedName; }

}  // namespace qz
