// The command table of qzsettctl and what a command gets to run with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qzsett.h>

#include "CommandLine.h"
#include "ExitCodes.h"
#include "Names.h"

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

  // Positional argument i as a number (names where ParseArgument takes
  // them); prints a usage error when it is neither.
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
void AddSchemaCommands(std::vector<CommandDef> &table);
void AddCompletionCommands(std::vector<CommandDef> &table);
// On the C++ interface: what the C exports cannot reach.
void AddCatalogueCommands(std::vector<CommandDef> &table);
void AddLogCommands(std::vector<CommandDef> &table);

const std::vector<CommandDef> &AllCommands();

// The object-type and published-kind names of the library's settings schema.
const SchemaNames &LibraryNames();

// An argument named what ("TABLE ID") as a number: a TABLE may be a table
// name, a TYPE an object-type name, a KIND a published-kind name; every
// argument a number. False, with why, for anything else.
bool ParseArgument(const std::string &what, const std::string &text, uint32_t &value,
                   std::string &why);

// Arguments ParseArgument reads (the others are texts).
bool IsNumericArgument(const std::string &what);

// Options every command accepts.
const std::vector<OptionSpec> &GlobalOptions();

}  // namespace qzctl
