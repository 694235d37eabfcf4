#include "support/CrashReport.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "platform/Folders.h"
#include "support/CrashReportPath.h"
#include "support/CrashReportWriter.h"

extern char **environ;

namespace qz {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// Set up once under gInstallOnce, before the handler can run; read-only after.
std::once_flag gInstallOnce;
CrashDumpPlan gPlan;
struct sigaction gPrevious[kSignalCount];
posix_spawn_file_actions_t gSpawnActions;
std::atomic<bool> gSpawnActionsReady{false};

// One report per process: the first crashing thread writes it, others wait.
std::atomic<int> gReportState{0};  // 0 none, 1 writing, 2 done
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

int SignalIndex(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kCrashSignals[i] == signal) return i;
  return -1;
}

// Each prepared thread gets its own alternate stack (with a guard page
// below it), freed when the thread ends. A thread that already has one,
// from the host or a sanitizer, keeps it.
class AltStack {
 public:
  AltStack() {
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    long page = sysconf(_SC_PAGESIZE);
    size_t size = 64 * 1024;
#ifdef _SC_SIGSTKSZ
    long minimum = sysconf(_SC_SIGSTKSZ);
    if (minimum > 0 && static_cast<size_t>(minimum) > size) size = static_cast<size_t>(minimum);
#endif
    size = (size + page - 1) / page * page;
    void *mem =
        mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;
    mprotect(mem, page, PROT_NONE);
    stack_t ss{};
    ss.ss_sp = static_cast<char *>(mem) + page;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
      munmap(mem, size + page);
      return;
    }
    mem_ = mem;
    length_ = size + page;
    top_ = ss.ss_sp;
  }
  ~AltStack() {
    if (!mem_) return;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == top_ &&
        !(current.ss_flags & SS_ONSTACK)) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
      munmap(mem_, length_);
    }
  }
  AltStack(const AltStack &) = delete;
  AltStack &operator=(const AltStack &) = delete;

 private:
  void *mem_ = nullptr;
  size_t length_ = 0;
  void *top_ = nullptr;
};

void NapBriefly() {
  struct timespec ts = {0, 10 * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

void WriteReportAndStartTool(int signal, siginfo_t *info, void *ucontext) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return;
  char path[sizeof gPlan.folder + 64];
  if (!CrashDumpPathAt(gPlan, now.tv_sec, path, sizeof path)) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool ok = WriteCrashReport(fd, signal, info, ucontext);
  if (close(fd) != 0) ok = false;
  if (ok) StartSupportTool(path);
}

// Puts back the handler we replaced and makes sure it sees the signal: a
// fault raised by an instruction comes back when the instruction runs
// again; a signal that was sent (kill, raise, abort) is sent again and
// stays pending until this handler returns.
void HandOn(int signal, const siginfo_t *info) {
  int index = SignalIndex(signal);
  struct sigaction previous = gPrevious[index];
  // After a crash report the process must not carry on as if nothing happened.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
    previous.sa_handler = SIG_DFL;
  }
  sigaction(signal, &previous, nullptr);
  bool sent = !info || info->si_code <= 0;
  if (sent || signal == SIGABRT) {
    syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signal);
  }
}

void CrashHandler(int signal, siginfo_t *info, void *ucontext) {
  int savedErrno = errno;
  int expected = 0;
  if (gReportState.compare_exchange_strong(expected, 1)) {
    WriteReportAndStartTool(signal, info, ucontext);
    gReportState.store(2);
  } else {
    // Another thread is writing the report; give it time to finish before
    // the previous handler (often one that ends the process) runs.
    for (int i = 0; i < 1000 && gReportState.load() == 1; ++i) NapBriefly();
  }
  HandOn(signal, info);
  errno = savedErrno;
}

void InstallOnce() {
  // The handler lives in this library: it must stay mapped even if the
  // host unloads the library, so pin it.
  std::string self = ThisModulePath();
  if (!self.empty()) dlopen(self.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  PrepareCrashDumpPlan(RoamingAppDataFolder(true), time(nullptr), kCrashClockDays, &gPlan);
  // The tool must not inherit the host's descriptors; the actions are
  // allocated now because the handler must not allocate.
  if (posix_spawn_file_actions_init(&gSpawnActions) == 0) {
    if (posix_spawn_file_actions_addclosefrom_np(&gSpawnActions, 3) == 0) {
      gSpawnActionsReady.store(true);
    } else {
      posix_spawn_file_actions_destroy(&gSpawnActions);
    }
  }
  struct sigaction action {};
  action.sa_sigaction = CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  // A second fault inside the handler then ends the process at once
  // instead of entering the handler again.
  for (int signal : kCrashSignals) sigaddset(&action.sa_mask, signal);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &action, &gPrevious[i]);
}

}  // namespace

void InstallCrashHandler() {
  thread_local AltStack altStack;
  std::call_once(gInstallOnce, InstallOnce);
}

bool StartSupportTool(const char *dumpPath) {
  if (!dumpPath) return false;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  // The tool starts with no signal blocked (the crash signals are blocked
  // in the handler) and default actions for the crash signals.
  sigset_t none, crash;
  sigemptyset(&none);
  sigemptyset(&crash);
  for (int signal : kCrashSignals) sigaddset(&crash, signal);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &crash);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char tool[16];
  char *argv[] = {tool, const_cast<char *>(dumpPath), nullptr};
  for (size_t i = 0;; ++i) {
    tool[i] = kSupportToolName[i];
    if (!tool[i]) break;
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, kSupportToolName,
                        gSpawnActionsReady.load() ? &gSpawnActions : nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

}  // namespace qz
