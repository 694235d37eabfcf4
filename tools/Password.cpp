/*
 * Obtains the logon password. It prefers $QZSETT_PASSWORD and otherwise reads a hidden line from
 * the terminal.
 */
#include "Password.h"

#include <cstdlib>

#include "platform/Console.h"

namespace qzctl {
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
  switch (qz::ReadHiddenLine(prompt, password)) {
    case qz::HiddenRead::Ok:
      return true;
    case qz::HiddenRead::NoTerminal:
      why = "no password: set QZSETT_PASSWORD or run qzsettctl from a terminal";
      return false;
    case qz::HiddenRead::NoLine:
      break;
  }
  // Reached only for NoLine. Whatever the read left in password is overwritten before the failure
  // is reported.
  WipeString(password);
  why = "no password entered";
  return false;
}

}  // namespace qzctl
