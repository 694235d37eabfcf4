/*
 * Runs a program as a child process, feeds it standard input and collects its output and exit
 * status. Start creates three pipes, spawns the child in its own session with default signal
 * handling, then launches a reader thread running Drain before it writes the input. Drain appends
 * stdout and stderr to result_ under mutex_ and wakes changed_, then reaps the child and sets
 * ended_. WaitForOutput, Signal, Wait and the destructor all coordinate through mutex_, changed_
 * and ended_, so a pid is signalled only while it is still unreaped.
 */
#include "tools/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>

extern char **environ;

namespace qztest {
namespace {

// Entries of this environment whose name is a key of extra are dropped, then each non-empty extra
// value is appended in key order; an empty value therefore removes the variable. An entry without
// '=' is compared by its whole text.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string> &extra) {
  std::vector<std::string> merged;
  for (char **entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!extra.count(name)) merged.push_back(text);
  }
  for (const auto &[name, value] : extra)
    if (!value.empty()) merged.push_back(name + "=" + value);
  return merged;
}

// Loops over partial writes and retries on EINTR; it gives up quietly on any error or zero-byte
// write, such as a child that closed its standard input.
void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Killing happens under the lock so it cannot race Drain's reaping; the join then waits for Drain,
// which reaps the killed child. Without a successful Start, pid_ is -1 and no thread exists.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_) kill(pid_, SIGKILL);
  }
  if (reader_.joinable()) reader_.join();
}

bool ChildProcess::Start(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &env, const std::string &input) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // O_CLOEXEC keeps the parent's pipe ends out of the child; on a partial failure, every end that
  // was created is closed again.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 gives the child copies on 0, 1 and 2 without close-on-exec, so only these three reach the
  // new program.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // Its own process group, so that no terminal signal meant for the test
  // reaches it, and it never gets the test's controlling terminal as /dev/tty
  // input: setsid detaches it completely.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);

  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> merged = MergedEnvironment(env);
  std::vector<char *> envp;
  for (const std::string &entry : merged) envp.push_back(const_cast<char *>(entry.c_str()));
  envp.push_back(nullptr);

  // posix_spawn does no PATH search, so argv[0] must be a path to the program, and argv must not
  // be empty.
  const int spawned =
      posix_spawn(&pid_, argv[0].c_str(), &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent drops the child's ends; otherwise Drain would never see end of file on out and err,
  // and the child never on stdin.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return false;
  }
  result_.started = true;
  // The reader starts before any input is written, so a child that fills its output pipe while
  // input is still pending cannot block both sides.
  reader_ = std::thread(&ChildProcess::Drain, this, out[0], err[0]);
  // A child that exits without reading all its input would otherwise make this write raise SIGPIPE
  // in the test process; ignored, the write fails and WriteAll stops.
  signal(SIGPIPE, SIG_IGN);
  WriteAll(in[1], input);
  // Closing the write end gives the child end of file on its standard input.
  close(in[1]);
  return true;
}

void ChildProcess::Drain(int outFd, int errFd) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !fds[k].revents) continue;
      char buffer[4096];
      const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // Zero is end of file, which also follows a POLLHUP; an error counts the same, so the stream
      // is closed and dropped from polling by setting its fd to -1.
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      (k == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(n));
      changed_.notify_all();
    }
  }
  for (pollfd &p : fds)
    if (p.fd >= 0) close(p.fd);
  // Wait without reaping first: until ended_ is set under the lock, the pid
  // stays ours, so Signal() can never hit a recycled pid.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  // Reaping and setting ended_ happen under one lock, so a Signal or destructor kill either
  // reaches the unreaped child or sees ended_.
  std::lock_guard<std::mutex> lock(mutex_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // When the child ended by a signal, exitCode keeps its initial -1.
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  ended_ = true;
  changed_.notify_all();
}

bool ChildProcess::WaitForOutput(const std::string &text, int timeoutMs, bool onStderr) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto seen = [&] {
    return (onStderr ? result_.err : result_.out).find(text) != std::string::npos;
  };
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return seen() || ended_; });
  // Checked once more because the wait also ends on timeout or when the child ends without
  // printing the text.
  return seen();
}

void ChildProcess::Signal(int signalNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pid_ > 0 && !ended_) kill(pid_, signalNumber);
}

ProcessResult ChildProcess::Wait(int timeoutMs) {
  // A child that never started has no reader to wait for; the default result is returned as it
  // stands.
  if (!result_.started) return result_;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // On timeout the child is killed under the lock; Drain then reaches end of file and reaps it,
    // which the join below waits for.
    if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return ended_; })) {
      result_.timedOut = true;
      kill(pid_, SIGKILL);
    }
  }
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

std::string ChildProcess::Out() {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_.out;
}

std::string ChildProcess::Err() {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_.err;
}

std::string Describe(const ProcessResult &r) {
  return "exit " + std::to_string(r.exitCode) + " signal " + std::to_string(r.signal) +
         "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

ProcessResult RunProcess(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &env, const std::string &input,
                         int timeoutMs) {
  ChildProcess child;
  // A failed start yields a default result: started false and exitCode -1.
  if (!child.Start(argv, env, input)) return ProcessResult();
  return child.Wait(timeoutMs);
}

}  // namespace qztest
