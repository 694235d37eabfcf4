// A program run the way a user runs it: its own process, arguments,
// environment additions, standard input, and captured output and exit code.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qztest {

struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// How it ended and what it printed, for a failed expectation.
std::string Describe(const ProcessResult &r);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child that is still running, then reaps it
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // env entries are added to (or replace those of) this process's environment;
  // an empty value removes the variable.
  bool Start(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
             const std::string &input = std::string());

  // Waits until text appears on standard output (or error), or the child
  // ends, or timeoutMs passes; true when the text was seen.
  bool WaitForOutput(const std::string &text, int timeoutMs, bool onStderr = false);

  void Signal(int signalNumber);
  // Waits for the end; kills the child after timeoutMs and marks timedOut.
  ProcessResult Wait(int timeoutMs);

  std::string Out();
  std::string Err();

 private:
  void Drain(int outFd, int errFd);

  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  ProcessResult result_;
};

// Start, feed input, wait: the common case.
ProcessResult RunProcess(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &env,
                         const std::string &input = std::string(), int timeoutMs = 60000);

}  // namespace qztest
