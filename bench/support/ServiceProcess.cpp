/*
 * Runs qzsettd as a child process for a bench run: AddAccount feeds a password over a pipe to a
 * one-shot "add-account" child, Start launches the listening service and polls its standard output
 * file until it reports a pin and a port, and Stop or Kill end it. Every child goes through Spawn,
 * which forks, redirects the standard streams and execs. m_pid holds the running service or -1,
 * and Stop and Kill do nothing at -1. Every child appends its standard error to one log file, so
 * failures quote its last lines.
 */
#include "support/ServiceProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace qzbench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Walks back one newline per line wanted, e.g. "a\nb\nc" with 2 finds the newlines at 3 and 1 and
// returns "b\nc"; a text with fewer lines comes back whole.
std::string LastLines(const std::string &text, size_t lines) {
  size_t pos = text.size();
  while (lines-- > 0 && pos > 0) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) return text;
  }
  return text.substr(pos + 1);
}

bool WriteRegistryFile(const std::string &path, const std::string &pin) {
  std::ofstream out(path, std::ios::trunc);
  out << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\n"
      << "\"TlsPinSHA256\"=\"" << pin << "\"\n";
  return bool(out);
}

ServiceProcess::ServiceProcess(std::string binary, std::string dir, std::vector<std::string> extraArgs,
                               const volatile sig_atomic_t *interrupted)
    : m_binary(std::move(binary)),
      m_dir(std::move(dir)),
      m_extraArgs(std::move(extraArgs)),
      m_interrupted(interrupted) {}

bool ServiceProcess::AddAccount(const std::string &user, const std::string &password, std::string &error) {
  int in[2];
  // O_CLOEXEC keeps the write end out of the child, so the child reads end of file once the parent
  // closes it; dup2 onto 0 clears the flag for the read end.
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string log = LogPath();
  std::vector<std::string> args = {m_binary, "add-account", user, "--data", m_dir, "--iterations", "1000"};
  const pid_t pid = Spawn(args, in[0], "/dev/null", log);
  // The child holds its own copy of the read end on descriptor 0 by now.
  close(in[0]);
  if (pid < 0) {
    close(in[1]);
    error = "cannot start " + m_binary;
    return false;
  }
  const std::string line = password + "\n";
  const bool written = write(in[1], line.data(), line.size()) == ssize_t(line.size());
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "add-account failed:\n" + LastLines(ReadWholeFile(log), 5);
    return false;
  }
  return true;
}

bool ServiceProcess::Start(uint16_t port, std::string &error) {
  const std::string out = m_dir + "/qzsettd.out";
  // Removes the last run's output so the loop below cannot read a stale pin or port before the new
  // child truncates the file.
  unlink(out.c_str());
  std::vector<std::string> args = {m_binary, "--listen", "127.0.0.1:" + std::to_string(port), "--data",
                                   m_dir, "--quiet"};
  args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
  const auto started = Clock::now();
  m_pid = Spawn(args, -1, out, LogPath());
  if (m_pid < 0) {
    error = "cannot start " + m_binary;
    return false;
  }
  while (SecondsSince(started) < 30 && !Interrupted()) {
    const std::string text = ReadWholeFile(out);
    // Both markers must be present, and the pin line must end in a newline so that a half-written
    // pin is not taken.
    const size_t pinAt = text.find("TlsPinSHA256=");
    const size_t portAt = text.find(" port ");
    if (pinAt != std::string::npos && text.find('\n', pinAt) != std::string::npos &&
        portAt != std::string::npos) {
      // Skips the 6 characters of " port "; strtoul stops at the first non-digit.
      m_port = uint16_t(std::strtoul(text.c_str() + portAt + 6, nullptr, 10));
      // Skips the 13 characters of "TlsPinSHA256=" and takes the rest of that line.
      m_pin = text.substr(pinAt + 13, text.find('\n', pinAt) - pinAt - 13);
      m_startSeconds = SecondsSince(started);
      return true;
    }
    int status = 0;
    // A child that has already exited is reaped here and reported with its log instead of waiting
    // out the 30 s.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      error = "qzsettd exited at start:\n" + LastLines(ReadWholeFile(LogPath()), 10);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = "qzsettd did not print its pin within 30 s";
  Kill();
  return false;
}

void ServiceProcess::Kill() {
  if (m_pid < 0) return;
  kill(m_pid, SIGKILL);
  // Reaping after SIGKILL leaves no zombie, and the port is free before a restart.
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

void ServiceProcess::Stop() {
  if (m_pid < 0) return;
  kill(m_pid, SIGTERM);
  const auto asked = Clock::now();
  while (SecondsSince(asked) < 10) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Kill();
}

pid_t ServiceProcess::Spawn(const std::vector<std::string> &args, int stdinFd, const std::string &outPath,
                            const std::string &errPath) {
  // argv is built before fork because the child may only make async-signal-safe calls, and
  // allocating is not one.
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls from here on.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl ran, no death signal would come, so the child quits.
  if (getppid() != parent) _exit(127);
  const int in = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Standard error appends, so one log keeps the output of every child, while standard output
  // starts empty.
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
  // Nothing of ours (the sessions' sockets) goes into the service.
  close_range(3, ~0u, 0);
  execv(argv[0], argv.data());
  // Reached only when execv fails.
  _exit(127);
}

}  // namespace qzbench
