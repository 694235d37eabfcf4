// The qzsettd command line: run the service, or add an account.
#pragma once

#include <string>

#include "connection/SettServer.h"

namespace qzsettd {

struct CommandLine {
  enum class Action { kRun, kAddAccount, kHelp } action = Action::kRun;
  ServerOptions server;
  bool inMemory = false;
  int logLevel = 3;
  std::string accountName;          // add-account
  uint32_t iterations = 0;          // add-account; 0: the default
};

// The data folder when none is given: $XDG_DATA_HOME/qzsettd, or
// ~/.local/share/qzsettd.
std::string DefaultDataDir();

// False with a message for the user when the arguments make no sense.
bool ParseCommandLine(int argc, const char *const *argv, CommandLine &out, std::string &error);

const char *UsageText();

}  // namespace qzsettd
