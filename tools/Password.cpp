#include "Password.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qzctl {
namespace {

// Reads up to a line feed from the terminal; false on end of file or error.
bool ReadLine(int fd, std::string &line) {
  line.clear();
  for (;;) {
    char c = 0;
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
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void WipeString(std::string &text) {
  volatile char *p = text.empty() ? nullptr : &text[0];
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

bool ReadPassword(const std::string &prompt, std::string &password, std::string &why) {
  if (const char *fromEnv = std::getenv("QZSETT_PASSWORD")) {
    password = fromEnv;
    return true;
  }
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    why = "no password: set QZSETT_PASSWORD or run qzsettctl from a terminal";
    return false;
  }
  termios saved{};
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
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  WriteAll(tty, prompt);
  const bool ok = ReadLine(tty, password);
  if (isTerminal) tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!ok) {
    WipeString(password);
    why = "no password entered";
    return false;
  }
  return true;
}

}  // namespace qzctl
