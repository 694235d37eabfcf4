// A child process crashes on purpose with the handler installed: the report
// must appear under the roaming folder, the support tool must be started
// with its path, and the child must still end the way it would have without
// the handler.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/CrashReport.h"
#include "support/CrashReportPath.h"
#include "support/CrashReportWriter.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string LocalName(time_t t) {
  struct tm local;
  localtime_r(&t, &local);
  char name[64];
  strftime(name, sizeof name, "Crash %Y-%m-%d %H-%M-%S.dmp", &local);
  return name;
}

enum class Crash { kSegv, kBus, kIll, kFpe, kAbort };

struct CrashCase {
  const char *name;
  Crash how;
  int signal;
};

void PrintTo(const CrashCase &c, std::ostream *os) { *os << c.name; }

// A page nobody may touch: the fault address is known to the test.
void *gForbiddenPage = nullptr;

[[noreturn]] void CrashNow(Crash how) {
  switch (how) {
    case Crash::kSegv:
      *static_cast<volatile int *>(gForbiddenPage) = 1;
      break;
    case Crash::kBus: {
      // Touching a mapped page past the end of an empty file.
      char name[] = "/tmp/qz-crash-bus-XXXXXX";
      int fd = mkstemp(name);
      unlink(name);
      auto *p = static_cast<volatile char *>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
      (void)p[0];
      break;
    }
    case Crash::kIll:
#if defined(__x86_64__)
      __builtin_trap();
#else
      raise(SIGILL);
#endif
      break;
    case Crash::kFpe:
      raise(SIGFPE);  // a real division by zero is caught by the sanitizer first
      break;
    case Crash::kAbort:
      abort();
  }
  _exit(99);
}

class CrashReportChild : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-crash-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "bin");
    // The stand-in support tool records how it was called.
    const fs::path tool = dir_ / "bin" / qz::kSupportToolName;
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '"
                        << (dir_ / "tool-args").string() << ".tmp' && mv '"
                        << (dir_ / "tool-args").string() << ".tmp' '"
                        << (dir_ / "tool-args").string() << "'\n";
    fs::permissions(tool, fs::perms::owner_all);
    gForbiddenPage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gForbiddenPage, MAP_FAILED);
    // Orphans of the crashed child (the tool) become ours to wait for.
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
  }
  void TearDown() override {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    munmap(gForbiddenPage, 4096);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the child; returns its wait status after the tool (if any) ended.
  int RunCrashingChild(Crash how, void (*beforeInstall)()) {
    pid_t child = fork();
    if (child == 0) {
      setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
      setenv("HOME", dir_.c_str(), 1);
      std::string path = (dir_ / "bin").string() + ":/usr/bin:/bin";
      setenv("PATH", path.c_str(), 1);
      // Start from the default actions, whatever the test runner (or a
      // sanitizer) put there.
      for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(s, SIG_DFL);
      if (beforeInstall) beforeInstall();
      qz::InstallCrashHandler();
      qz::InstallCrashHandler();  // a second call must not chain to itself
      CrashNow(how);
    }
    int status = 0;
    EXPECT_EQ(child, waitpid(child, &status, 0));
    // The tool was the crashed child's child; it is ours now.
    int toolStatus = 0;
    pid_t tool = waitpid(-1, &toolStatus, 0);
    toolStarted_ = tool > 0 && WIFEXITED(toolStatus) && WEXITSTATUS(toolStatus) == 0;
    return status;
  }

  fs::path TheOnlyReport() {
    std::vector<fs::path> files;
    const fs::path folder = dir_ / "config" / qz::kCrashDumpFolderName;
    if (fs::exists(folder))
      for (const auto &e : fs::directory_iterator(folder)) files.push_back(e.path());
    EXPECT_EQ(1u, files.size());
    return files.empty() ? fs::path() : files[0];
  }

  fs::path dir_;
  bool toolStarted_ = false;
};

class CrashSignals : public CrashReportChild, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashSignals, ReportWrittenToolStartedAndChildDiesBySignal) {
  const CrashCase &c = GetParam();
  time_t before = time(nullptr);
  int status = RunCrashingChild(c.how, nullptr);
  time_t after = time(nullptr);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(c.signal, WTERMSIG(status));

  fs::path report = TheOnlyReport();
  ASSERT_FALSE(report.empty());
  const std::string name = report.filename().string();
  EXPECT_LE(LocalName(before), name);
  EXPECT_GE(LocalName(after), name);
  struct stat st;
  ASSERT_EQ(0, stat(report.parent_path().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(report.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  const std::string text = ReadFile(report);
  EXPECT_NE(std::string::npos, text.find("Signal: " + std::to_string(c.signal) + " ")) << text;
  EXPECT_NE(std::string::npos, text.find("\nRegisters:\n"));
  EXPECT_NE(std::string::npos, text.find("\nStack from "));
  // The loaded modules include this test program.
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(std::string::npos, text.find("\nModules:\n"));
  EXPECT_NE(std::string::npos, text.find(program));
  if (c.how == Crash::kSegv) {
    char address[64];
    snprintf(address, sizeof address, "Fault address: 0x%016lx",
             reinterpret_cast<unsigned long>(gForbiddenPage));
    EXPECT_NE(std::string::npos, text.find(address)) << text.substr(0, 300);
  }

  ASSERT_TRUE(toolStarted_);
  EXPECT_EQ("1\n" + report.string() + "\n", ReadFile(dir_ / "tool-args"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignals,
                         ::testing::Values(CrashCase{"Segv", Crash::kSegv, SIGSEGV},
                                           CrashCase{"Bus", Crash::kBus, SIGBUS},
                                           CrashCase{"Ill", Crash::kIll, SIGILL},
                                           CrashCase{"Fpe", Crash::kFpe, SIGFPE},
                                           CrashCase{"Abort", Crash::kAbort, SIGABRT}),
                         [](const ::testing::TestParamInfo<CrashCase> &i) {
                           return std::string(i.param.name);
                         });

// The host's own handler, installed first, still gets the fault with its
// real details after the report is written.
int gMarkerFd = -1;
void HostHandler(int signal, siginfo_t *info, void *) {
  char line[64];
  int n = snprintf(line, sizeof line, "%d %p", signal, info->si_addr);
  if (write(gMarkerFd, line, n) != n) _exit(41);
  _exit(42);
}
void InstallHostHandler() {
  struct sigaction action {};
  action.sa_sigaction = HostHandler;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGSEGV, &action, nullptr);
}

TEST_F(CrashReportChild, ChainsToTheHostsHandler) {
  gMarkerFd = open((dir_ / "host-handler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(gMarkerFd, 0);
  int status = RunCrashingChild(Crash::kSegv, InstallHostHandler);
  close(gMarkerFd);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(42, WEXITSTATUS(status));
  char expected[64];
  snprintf(expected, sizeof expected, "%d %p", SIGSEGV, gForbiddenPage);
  EXPECT_EQ(expected, ReadFile(dir_ / "host-handler"));
  EXPECT_FALSE(TheOnlyReport().empty());
  EXPECT_TRUE(toolStarted_);
}

// Without the tool on PATH the report is still written and the child still
// dies by its signal.
TEST_F(CrashReportChild, MissingToolIsNoObstacle) {
  fs::remove(dir_ / "bin" / qz::kSupportToolName);
  int status = RunCrashingChild(Crash::kAbort, nullptr);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGABRT, WTERMSIG(status));
  EXPECT_FALSE(TheOnlyReport().empty());
  EXPECT_FALSE(toolStarted_);
  EXPECT_FALSE(fs::exists(dir_ / "tool-args"));
}

TEST(CrashDumpPlan, FolderOrBareName) {
  char pattern[] = "/tmp/qz-crashplan-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const fs::path dir = pattern;
  const time_t when = 1767225600;
  char path[8192];

  qz::CrashDumpPlan plan;
  qz::PrepareCrashDumpPlan(dir.string() + "/", when, 0, &plan);
  size_t n = qz::CrashDumpPathAt(plan, when, path, sizeof path);
  EXPECT_EQ((dir / qz::kCrashDumpFolderName / LocalName(when)).string(), std::string(path, n));
  struct stat st;
  ASSERT_EQ(0, stat((dir / qz::kCrashDumpFolderName).c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // An existing folder is fine; a buffer too small is not.
  EXPECT_EQ(n, qz::CrashDumpPathAt(plan, when, path, sizeof path));
  EXPECT_EQ(0u, qz::CrashDumpPathAt(plan, when, path, n));

  qz::PrepareCrashDumpPlan("", when, 0, &plan);
  n = qz::CrashDumpPathAt(plan, when, path, sizeof path);
  EXPECT_EQ(LocalName(when), std::string(path, n));

  // A folder that cannot be created gives no path rather than a wrong one.
  qz::PrepareCrashDumpPlan((dir / "no" / "such").string(), when, 0, &plan);
  EXPECT_EQ(0u, qz::CrashDumpPathAt(plan, when, path, sizeof path));
  fs::remove_all(dir);
}

// The report of a signal that was sent, with no faulting context.
TEST(CrashReportText, SentSignalWithoutContext) {
  char name[] = "/tmp/qz-report-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  siginfo_t info{};
  info.si_signo = SIGABRT;
  info.si_code = SI_USER;
  info.si_pid = 4242;
  EXPECT_TRUE(qz::WriteCrashReport(fd, SIGABRT, &info, nullptr));
  close(fd);
  const std::string text = ReadFile(name);
  unlink(name);
  EXPECT_EQ(0u, text.find("Crash report\nProcess: " + std::to_string(getpid()) + "\n"));
  EXPECT_NE(std::string::npos, text.find("Signal: 6 SIGABRT code 0\n"));
  EXPECT_NE(std::string::npos, text.find("Sent by process: 4242\n"));
  EXPECT_NE(std::string::npos, text.find("Registers:\n  (no context)\n"));
  EXPECT_NE(std::string::npos, text.find("Stack from 0x0000000000000000:\n  (unreadable)\n"));
  // A descriptor that cannot be written is reported as a failure.
  EXPECT_FALSE(qz::WriteCrashReport(-1, SIGABRT, &info, nullptr));
}

}  // namespace
