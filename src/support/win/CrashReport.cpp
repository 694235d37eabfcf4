// Crash reports on Windows: an unhandled-exception filter writes a minidump
// (MiniDumpWriteDump) to the dump path and starts the support tool with it,
// then hands the exception on to the filter it replaced.
#include "support/CrashReport.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/Folders.h"
#include "support/CrashReportPath.h"

namespace qz {
namespace {

// Guards the one-time install in InstallCrashHandler.
std::once_flag gInstallOnce;
// Prepared at install time, so at crash time the filter only has to turn it and the current time
// into a path.
CrashDumpPlan gPlan;
LPTOP_LEVEL_EXCEPTION_FILTER gPrevious = nullptr;
// One report per process: the first crashing thread writes it.
std::atomic<int> gReportState{0};

bool ToWide(const char *utf8, wchar_t *out, int cap) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out, cap) != 0;
}

void WriteDump(EXCEPTION_POINTERS *exception) {
  char path[4096 + 64];
  // A zero result from CrashDumpPathAt means there is no path and no dump.
  if (CrashDumpPathAt(gPlan, static_cast<int64_t>(time(nullptr)), path, sizeof path) == 0) return;
  static wchar_t widePath[4096 + 64];
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 fail the conversion instead of being replaced.
  if (!ToWide(path, widePath, 4096 + 64)) return;
  // CREATE_ALWAYS replaces any file at that path, and share mode 0 keeps others from opening it
  // while the dump is written.
  HANDLE file = CreateFileW(widePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  MINIDUMP_EXCEPTION_INFORMATION info{};
  info.ThreadId = GetCurrentThreadId();
  info.ExceptionPointers = exception;
  info.ClientPointers = FALSE;
  const BOOL written =
      MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                        static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo),
                        exception ? &info : nullptr, nullptr, nullptr);
  CloseHandle(file);
  // The handle is closed before the tool starts, and the tool starts only after a successful
  // write.
  if (written) StartSupportTool(path);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS *exception) {
  int none = 0;
  if (gReportState.compare_exchange_strong(none, 1)) {
    WriteDump(exception);
    gReportState.store(2);
  }
  // Hands the exception to the replaced filter, or with none returns EXCEPTION_CONTINUE_SEARCH so
  // default handling continues.
  return gPrevious ? gPrevious(exception) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallCrashHandler() {
  std::call_once(gInstallOnce, [] {
    PrepareCrashDumpPlan(RoamingAppDataFolder(true), time(nullptr), kCrashClockDays, &gPlan);
    // The previous filter is kept so OnUnhandledException can chain to it.
    gPrevious = SetUnhandledExceptionFilter(&OnUnhandledException);
  });
}

// Found through PATH by CreateProcess (".exe" added); not waited for.
bool StartSupportTool(const char *dumpPath) {
  // Writable buffer because CreateProcessW may modify its command-line argument.
  static wchar_t commandLine[4096 + 128];
  static wchar_t widePath[4096 + 64];
  if (!ToWide(dumpPath, widePath, 4096 + 64)) return false;
  std::wstring line = L"\"";
  // The tool name is widened one char at a time, which maps only ASCII names correctly.
  for (const char *c = kSupportToolName; *c; ++c) line.push_back(wchar_t(*c));
  line += L"\" \"";
  line += widePath;
  line += L"\"";
  // The line must fit with its NUL. For example, the quoted name, a space and the quoted path,
  // plus the terminator.
  if (line.size() >= sizeof commandLine / sizeof commandLine[0]) return false;
  line.copy(commandLine, line.size());
  commandLine[line.size()] = L'\0';
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // DETACHED_PROCESS starts the tool without the crashing process's console.
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  // Both handles are closed at once, since the tool is not waited for.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace qz
