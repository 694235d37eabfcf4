// The command table of qzsettctl and what a command gets to run with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qzsett.h>

#include "CommandLine.h"
#include "ExitCodes.h"

namespace qzctl {

struct OutputOptions {
  bool json = false;  // typed JSON form
  bool raw = false;   // the library's text unchanged
};

struct CommandContext {
  std::string commandName;
  ParsedArgs args;
  OutputOptions output;
  ApiSession *session = nullptr;  // set for commands that need one

  // Positional argument i as a number; prints a usage error when it is not.
  bool Number(size_t index, const char *what, uint32_t &value) const;
  // Option --name as a number, or fallback when absent.
  bool OptionNumber(const char *name, uint32_t fallback, uint32_t &value) const;

  // Prints the failure of a library call on the session: the error code and
  // the error record; gives kExitFailed.
  int Failed(const char *operation) const;
};

using CommandRun = int (*)(CommandContext &);

struct CommandDef {
  std::string name;       // "get", or "icon get" for a sub-command
  std::string arguments;  // "TABLE ID"
  std::string summary;    // one line for the command list
  std::string details;    // more text for --help; may be empty
  std::vector<OptionSpec> options;
  size_t minArgs = 0;
  size_t maxArgs = 0;
  bool needsSession = true;
  bool runsUntilStopped = false;  // waits for SIGINT/SIGTERM
  CommandRun run = nullptr;
};

// Every file of commands adds its own.
void AddObjectCommands(std::vector<CommandDef> &table);
void AddLockCommands(std::vector<CommandDef> &table);
void AddIconCommands(std::vector<CommandDef> &table);
void AddValueCommands(std::vector<CommandDef> &table);
void AddBatchCommands(std::vector<CommandDef> &table);
void AddTransferCommands(std::vector<CommandDef> &table);
void AddWatchCommands(std::vector<CommandDef> &table);
void AddDefaultsCommands(std::vector<CommandDef> &table);
// On the C++ interface: what the C exports cannot reach.
void AddCatalogueCommands(std::vector<CommandDef> &table);
void AddLogCommands(std::vector<CommandDef> &table);

const std::vector<CommandDef> &AllCommands();

// Options every command accepts.
const std::vector<OptionSpec> &GlobalOptions();

}  // namespace qzctl
