/*
 * Asks for a secret line on the controlling terminal with echo off. The saved terminal settings
 * and the signal mask are restored before it returns. ReadLine and WriteAll both retry after
 * EINTR.
 */
#include "platform/Console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace qz {
namespace {

// Reads up to a line feed; false on end of file or error.
bool ReadLine(int fd, std::string &line) {
  line.clear();
  for (;;) {
    char c = 0;
    // It reads one byte per call, so nothing after the line feed is taken. Carriage returns are
    // dropped, so "abc\r\n" gives "abc".
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
}

void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes, or an error, ends the prompt silently.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

HiddenRead ReadHiddenLine(const std::string &prompt, std::string &line) {
  // Opening /dev/tty works even when standard input or output is redirected.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return HiddenRead::NoTerminal;
  termios saved{};
  // When this is not a terminal, the line is still read, but echo is never changed.
  const bool isTerminal = tcgetattr(tty, &saved) == 0;
  // Signals wait until echo is back on, so an interrupted prompt never leaves
  // the terminal silent.
  sigset_t block, previous;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGTSTP, SIGHUP}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  if (isTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH discards anything typed before the prompt.
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  WriteAll(tty, prompt);
  const bool ok = ReadLine(tty, line);
  if (isTerminal) tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  // Signals held back during the read are delivered here, after echo is back on.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok ? HiddenRead::Ok : HiddenRead::NoLine;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace qz
