/*
 * Runs qzsettd with fork and execve: its standard input comes from a pipe this object keeps, its
 * standard output goes to a pipe read only up to the first line, and its standard error goes to a
 * named or temporary file. Start parses that first line into m_ready with ParseReadyLine; on any
 * failure it kills the child and adds the captured standard error to why. Wait reaps the child by
 * polling waitpid every 10 ms, Stop escalates from SIGTERM to SIGKILL, and Kill sends SIGKILL at
 * once. Once the child is reaped, m_pid is -1 and stdin is closed, but the temporary log stays
 * open for Log until the next Start or destruction.
 */
#include "common/QzsettdProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

extern char **environ;

namespace qztest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0, so once the deadline has passed, poll returns at once instead of waiting.
int MsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : int(left);
}

// Copies environ, dropping each entry whose name (the text before '=') is among the changes, then
// appends the changes; for example {TMPDIR: /x} replaces any TMPDIR with TMPDIR=/x.
std::vector<std::string> Environment(const std::map<std::string, std::string> &changes) {
  std::vector<std::string> out;
  for (char **e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!changes.count(entry.substr(0, entry.find('=')))) out.push_back(entry);
  }
  for (const auto &[name, value] : changes) out.push_back(name + "=" + value);
  return out;
}

// The pointers are valid only while strings lives unchanged; the trailing null ends the list as
// execve requires.
std::vector<char *> Pointers(std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (std::string &s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::string DescribeEnd(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

bool ParseReadyLine(const std::string &line, QzsettdReady &out, std::string &why) {
  // Parses without exceptions: bad text gives a discarded value, which is not an object.
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object()) {
    why = "not a JSON object: " + line;
    return false;
  }
  // An optional key may be absent, but when present it must be a non-empty string, just like a
  // required one.
  auto text = [&](const char *key, std::string &to, bool required) {
    const auto it = j.find(key);
    if (it == j.end() && !required) return true;
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) {
      why = std::string("no \"") + key + "\" in " + line;
      return false;
    }
    to = it->get<std::string>();
    return true;
  };
  // Filled in a local copy, so out stays untouched when any check fails.
  QzsettdReady ready;
  if (!text("server", ready.server, true) || !text("pin", ready.pin, true) ||
      !text("data", ready.data, true) || !text("user", ready.user, false) ||
      !text("password", ready.password, false) || !text("registry", ready.registry, false))
    return false;
  const auto pid = j.find("pid");
  // pid must be a positive integer.
  if (pid == j.end() || !pid->is_number_integer() || pid->get<long>() <= 0) {
    why = "no \"pid\" in " + line;
    return false;
  }
  ready.pid = pid->get<long>();
  out = ready;
  return true;
}

QzsettdProcess::~QzsettdProcess() {
  Stop();
  if (m_log >= 0) close(m_log);
}

bool QzsettdProcess::Start(const std::string &binary, const std::vector<std::string> &args,
                           std::string &why) {
  return Start(binary, args, Settings(), why);
}

bool QzsettdProcess::Start(const std::string &binary, const std::vector<std::string> &args,
                           const Settings &settings, std::string &why) {
  // Any earlier child is stopped and its log closed, so the object can be started again.
  Stop();
  if (m_log >= 0) close(m_log);
  m_log = -1;
  m_ready = QzsettdReady();
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  // O_CLOEXEC keeps these ends out of other processes; the child's dup2 copies on 0 and 1 lose the
  // flag and survive execve.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    why = std::string("pipe: ") + strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  int err = -1;
  if (settings.logFile.empty()) {
    if (FILE *temp = tmpfile()) {
      // The duplicate keeps the temporary file open after fclose, and m_log keeps it for Log to
      // read later.
      err = dup(fileno(temp));
      fclose(temp);
      if (err >= 0) fcntl(err, F_SETFD, FD_CLOEXEC);
      m_log = err;
    }
  } else {
    // A named log is appended to and created with mode 0600; the parent closes its copy after
    // fork.
    err = open(settings.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  if (err < 0) {
    why = "cannot open a log file for qzsettd: " + std::string(strerror(errno));
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return false;
  }

  // Everything the child needs is built before fork: only exec-safe calls after it.
  std::vector<std::string> argStrings = {binary};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // Appended after the caller's arguments, so it is always passed.
  argStrings.push_back("--exit-with-stdin");
  std::vector<std::string> envStrings = Environment(settings.env);
  std::vector<char *> argv = Pointers(argStrings), envp = Pointers(envStrings);
  m_pid = fork();
  if (m_pid == 0) {
    if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0)
      _exit(127);
    // Nothing of the caller's (sockets of its sessions, say) goes into the service.
    close_range(3, ~0u, 0);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; the parent then sees end of file on stdout and exit status
    // 127.
    _exit(127);
  }
  // The parent drops the child's ends, so end of file on out[0] means the child closed its stdout
  // or ended.
  close(in[0]);
  close(out[1]);
  // Only the named log's descriptor is closed here; the temporary one stays as m_log.
  if (m_log != err) close(err);
  if (m_pid < 0) {
    why = std::string("fork: ") + strerror(errno);
    close(in[1]);
    close(out[0]);
    CloseFds();
    return false;
  }
  m_stdin = in[1];

  std::string line;
  const auto deadline = Clock::now() + std::chrono::milliseconds(settings.readyTimeoutMs);
  bool ended = false;
  // Loops until a newline arrives, recomputing the poll timeout from the deadline each round;
  // bytes after the first newline are discarded.
  while (line.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    const int ready = poll(&p, 1, MsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // A poll timeout or error stops the wait without setting ended, which leads to the timeout
    // message.
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error means the child closed stdout, usually because it exited.
    if (n <= 0) {
      ended = true;
      break;
    }
    line.append(buffer, size_t(n));
  }
  close(out[0]);
  const size_t end = line.find('\n');
  if (end != std::string::npos && ParseReadyLine(line.substr(0, end), m_ready, why)) return true;

  int status = 0;
  // Three outcomes: a line that did not parse; end of file with the child reaped within 5 s, which
  // reports how it ended; otherwise the timeout text, which also covers end of file when the child
  // was not reaped in time.
  if (end != std::string::npos) {
    why = binary + " printed no ready line: " + why;
  } else if (ended && Wait(5000, status)) {
    why = binary + " ended before it was ready (" + DescribeEnd(status) + ")";
  } else {
    why = binary + " was not ready within " + std::to_string(settings.readyTimeoutMs) + " ms";
  }
  const std::string log = Log();
  if (!log.empty()) why += ":\n" + log;
  // The log was read before Kill, and m_log stays open afterwards.
  Kill();
  return false;
}

void QzsettdProcess::Signal(int signalNumber) {
  if (m_pid > 0) kill(m_pid, signalNumber);
}

void QzsettdProcess::CloseStdin() {
  if (m_stdin >= 0) close(m_stdin);
  m_stdin = -1;
}

// A waitpid error other than EINTR, such as an already-reaped child, also clears m_pid but returns
// false; timeoutMs 0 checks once.
bool QzsettdProcess::Wait(int timeoutMs, int &status) {
  if (m_pid <= 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid || (done < 0 && errno != EINTR)) {
      m_pid = -1;
      CloseFds();
      return done > 0;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int QzsettdProcess::Stop(int timeoutMs) {
  if (m_pid <= 0) {
    CloseFds();
    return -1;
  }
  int status = -1;
  Signal(SIGTERM);
  // The SIGKILL path waits up to 60 s; status stays -1 if even that wait does not reap.
  if (Wait(timeoutMs, status)) return status;
  Signal(SIGKILL);
  Wait(60000, status);
  return status;
}

void QzsettdProcess::Kill() {
  int status = 0;
  Signal(SIGKILL);
  Wait(60000, status);
  CloseFds();
}

// pread from offset 0 leaves the descriptor's file offset alone and reads to the end in 4096-byte
// pieces.
std::string QzsettdProcess::Log() const {
  if (m_log < 0) return std::string();
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(m_log, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    at += n;
  }
  return text;
}

// Only stdin is closed; m_log is closed by Start or the destructor.
void QzsettdProcess::CloseFds() {
  // The temporary log stays readable after the end, until the next start.
  CloseStdin();
}

}  // namespace qztest
