// Without $QZSETT_PASSWORD, qzsettctl asks on its terminal with echo off.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tools/QzsettdService.h"

namespace qztest {
namespace {

// Reads from the terminal until text appears or the child closes it.
bool ReadUntil(int fd, const std::string &text, std::string &seen, int timeoutMs) {
  // The deadline is fixed once, so the whole wait stays bounded however many reads it takes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // On a timeout or an interrupted poll the loop recomputes the time left and gives up once it
    // reaches zero.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child has closed its side
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

TEST(PasswordPrompt, AsksOnTheTerminalWithoutEcho) {
  QzsettdService service;
  std::string why;
  ASSERT_TRUE(service.Start(why)) << why;

  // The environment strings are built before forking; putenv keeps pointers into them, and the
  // child's copies stay alive until exec.
  std::vector<std::string> env;
  for (const auto &[name, value] : service.ClientEnv())
    if (name != "QZSETT_PASSWORD") env.push_back(name + "=" + value);
  const std::string ctl = QzsettctlPath();
  const std::string server = service.Server();

  int terminal = -1;
  // forkpty gives the child a new pseudo-terminal as its standard streams and controlling
  // terminal; terminal receives the other side.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child inherits this process's environment, where a password would stop the prompt from
    // appearing.
    unsetenv("QZSETT_PASSWORD");
    for (std::string &entry : env) putenv(entry.data());
    execl(ctl.c_str(), ctl.c_str(), "--server", server.c_str(), "server",
          static_cast<char *>(nullptr));
    // Reached only if execl fails; _exit skips the test program's exit handlers in the child.
    _exit(127);
  }
  std::string seen;
  const bool prompted = ReadUntil(terminal, "Password for admin@" + server + ": ", seen, 60000);
  std::string reply = service.Password() + "\n";
  if (prompted) {
    // The password is typed only after the prompt appeared; the full XML reply is awaited next.
    EXPECT_EQ(write(terminal, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  }
  const bool finished = prompted && ReadUntil(terminal, "</RootXML>", seen, 60000);
  int status = 0;
  // Unreaped, the pid is still ours even when the child has ended.
  if (!finished) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(terminal);

  ASSERT_TRUE(prompted) << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  // With echo off, the typed password never comes back through the terminal.
  EXPECT_EQ(seen.find(service.Password()), std::string::npos) << "the password was echoed:\n"
                                                              << seen;
  EXPECT_NE(seen.find("<Address dt:dt=\"string\">127.0.0.1</Address>"), std::string::npos) << seen;
}

}  // namespace
}  // namespace qztest
