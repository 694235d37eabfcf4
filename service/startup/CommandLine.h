// The qzsettd command line: run the service (on a data folder, or throwaway
// with --ephemeral), or add an account.
#pragma once

#include <string>

#include "connection/SettServer.h"

namespace qzsettd {

struct CommandLine {
  enum class Action { kRun, kAddAccount, kHelp } action = Action::kRun;
  ServerOptions server;
  bool inMemory = false;
  int logLevel = 3;
  bool ephemeral = false;      // a temporary data folder, account and registry file
  bool exitWithStdin = false;  // stop when standard input reaches its end
  std::string accountName;     // add-account, and --user of --ephemeral
  uint32_t iterations = 0;     // add-account and --ephemeral; 0: the default
};

// The data folder when none is given: $XDG_DATA_HOME/qzsettd, or
// ~/.local/share/qzsettd.
std::string DefaultDataDir();

// False with a message for the user when the arguments make no sense.
bool ParseCommandLine(int argc, const char *const *argv, CommandLine &out, std::string &error);

const char *UsageText();

}  // namespace qzsettd
