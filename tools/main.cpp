// qzsettctl: a command-line front end over libqzsett.so.

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Numbers.h"
#include "Session.h"
#include "platform/StopSignal.h"

namespace qzctl {
namespace {

void PrintOptions(const std::vector<OptionSpec> &options) {
  for (const OptionSpec &option : options) std::cout << "  " << option.help << "\n";
}

void PrintGeneralHelp() {
  std::cout
      << "usage: qzsettctl [--server HOST[:PORT]] [--user NAME] [--json | --raw] COMMAND [ARGS]\n"
         "\n"
         "A command-line front end of the settings library. The password comes from\n"
         "$QZSETT_PASSWORD or is asked on the terminal; it is never an argument.\n"
         "\n"
         "Commands:\n";
  for (const CommandDef &command : AllCommands()) {
    std::string head = command.name + (command.arguments.empty() ? "" : " " + command.arguments);
    // Pads the command column to 34 characters so the summaries line up. A longer head simply
    // pushes its summary further right.
    if (head.size() < 34) head.resize(34, ' ');
    std::cout << "  " << head << " " << command.summary << "\n";
  }
  std::cout << "\nOptions of every command:\n";
  PrintOptions(GlobalOptions());
  std::cout << "\nRun 'qzsettctl COMMAND --help' for a command's own options.\n"
               "Exit status: 0 done, 1 the library reported a failure, 2 bad usage,\n"
               "3 no session (connect or logon failed).\n";
}

void PrintCommandHelp(const CommandDef &command) {
  std::cout << "usage: qzsettctl " << command.name
            << (command.arguments.empty() ? "" : " " + command.arguments)
            << (command.options.empty() ? "" : " [OPTIONS]") << "\n\n"
            << command.summary << "\n";
  if (!command.details.empty()) std::cout << "\n" << command.details << "\n";
  if (!command.options.empty()) {
    std::cout << "\nOptions:\n";
    PrintOptions(command.options);
  }
  std::cout << "\nOptions of every command:\n";
  PrintOptions(GlobalOptions());
}

// Matches only the exact "--name" spelling of a global option that takes a value. This lets the
// caller skip the following argument as that option's value.
bool TakesValue(const std::string &arg) {
  for (const OptionSpec &option : GlobalOptions())
    if (option.takesValue && arg == "--" + option.name) return true;
  return false;
}

// Positions of the command words: the first word that is no global option
// (or its value), and for "icon" the word after it.
std::vector<size_t> FindCommandWords(const std::vector<std::string> &args) {
  std::vector<size_t> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Nothing after "--" is taken as a command word.
    if (arg == "--") break;
    // A lone "-" counts as a word, not an option.
    if (!arg.empty() && arg[0] == '-' && arg != "-") {
      // The value is skipped only before the first command word has been found.
      if (words.empty() && TakesValue(arg)) ++i;
      continue;
    }
    words.push_back(i);
    const std::string &first = args[words.front()];
    // "icon get" wants two words, "help list" wants two and "help icon get" wants three. Anything
    // else wants one, and the loop stops once enough words are found.
    size_t wanted = 1;
    if (first == "icon") wanted = 2;
    if (first == "help") wanted = (words.size() >= 2 && args[words[1]] == "icon") ? 3 : 2;
    if (words.size() >= wanted) break;
  }
  return words;
}

const CommandDef *FindCommand(const std::string &name) {
  for (const CommandDef &command : AllCommands())
    if (command.name == name) return &command;
  return nullptr;
}

// Numeric arguments and options are checked before any logon, so that a typo
// never costs a password prompt.
bool CheckNumbers(const CommandDef &command, const ParsedArgs &args) {
  // These options are checked as unsigned 32-bit numbers for every command. Values of other
  // options are not checked here.
  static const std::set<std::string> kNumericOptions{"id",   "site",  "previous",
                                                     "icon", "count", "timeout"};
  std::istringstream names(command.arguments);
  std::string name, why;
  uint32_t ignored = 0;
  for (size_t i = 0; names >> name && i < args.positional.size(); ++i) {
    // Optional arguments are written as "[name]", so the brackets are stripped before the lookup.
    // Names pair with positional values in order until either list runs out.
    if (name.front() == '[') name = name.substr(1, name.size() - 2);
    if (IsNumericArgument(name) && !ParseArgument(name, args.positional[i], ignored, why)) {
      std::cerr << "qzsettctl " << command.name << ": " << why << "\n";
      return false;
    }
  }
  for (const auto &[option, value] : args.values) {
    if (kNumericOptions.count(option) && !ParseUInt32(value, ignored)) {
      std::cerr << "qzsettctl " << command.name << ": --" << option
                << " must be an unsigned 32-bit number, not '" << value << "'\n";
      return false;
    }
  }
  return true;
}

int Run(const std::vector<std::string> &args) {
  const std::vector<size_t> words = FindCommandWords(args);
  std::string name;
  for (size_t index : words) name += (name.empty() ? "" : " ") + args[index];

  if (words.empty() || name == "help") {
    // With no command, or a bare "help", help is printed only when asked for: either by the lone
    // "help" word or by --help or -h anywhere. Otherwise it is a usage error.
    bool asked = words.size() == 1;
    for (const std::string &arg : args) asked = asked || arg == "--help" || arg == "-h";
    if (!asked) {
      std::cerr
          << "usage: qzsettctl [OPTIONS] COMMAND [ARGS]; run qzsettctl --help for the commands\n";
      return kExitUsage;
    }
    PrintGeneralHelp();
    return kExitOk;
  }
  // Drops the leading "help " (five characters), so "help icon get" looks up "icon get".
  if (args[words.front()] == "help") name = name.substr(5);
  const CommandDef *command = FindCommand(name);
  // A bare "icon" names only the group and is not a command of its own.
  if (!command && name == "icon") {
    std::cerr << "qzsettctl: icon needs a sub-command: list, get, create, delete or find\n";
    return kExitUsage;
  }
  if (!command) {
    std::cerr << "qzsettctl: unknown command '" << name << "'; run qzsettctl --help\n";
    return kExitUsage;
  }
  if (args[words.front()] == "help") {
    PrintCommandHelp(*command);
    return kExitOk;
  }

  // Every argument except the command words goes to the option parser in its original order.
  // Options may therefore appear before or after the command.
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    bool isWord = false;
    for (size_t index : words) isWord = isWord || index == i;
    if (!isWord) rest.push_back(args[i]);
  }
  std::vector<OptionSpec> specs = GlobalOptions();
  specs.insert(specs.end(), command->options.begin(), command->options.end());

  CommandContext context;
  context.commandName = command->name;
  std::string why;
  if (!ParseArgs(rest, specs, context.args, why)) {
    std::cerr << "qzsettctl " << command->name << ": " << why << "; see qzsettctl " << command->name
              << " --help\n";
    return kExitUsage;
  }
  if (context.args.Has("help")) {
    PrintCommandHelp(*command);
    return kExitOk;
  }
  const size_t count = context.args.positional.size();
  // The command's minArgs and maxArgs bound the positional count left after the options have been
  // parsed.
  if (count < command->minArgs || count > command->maxArgs) {
    std::cerr << "usage: qzsettctl " << command->name << " " << command->arguments
              << "; see qzsettctl " << command->name << " --help\n";
    return kExitUsage;
  }
  // Runs before any session is opened, so a malformed number costs no password prompt.
  if (!CheckNumbers(*command, context.args)) return kExitUsage;
  context.output.json = context.args.Has("json");
  context.output.raw = context.args.Has("raw");
  if (context.output.json && context.output.raw) {
    std::cerr << "qzsettctl: --json and --raw exclude each other\n";
    return kExitUsage;
  }

  // A command without a session runs directly, with no signal setup and no CloseSession.
  if (!command->needsSession) return command->run(context);
  // The session's threads start with the stop signals blocked and keep them
  // blocked; only this thread takes them once the session is open.
  int opened = kExitOk;
  bool stoppable = true;
  {
    // OpenSession and the handler install both run inside this scope. So the library's threads
    // start while the stop signals are blocked, and no stop can arrive before its pipe exists.
    const qz::StopSignalsBlocked blocked;
    opened = OpenSession(context);
    if (opened == kExitOk && command->runsUntilStopped) stoppable = qz::InstallStopHandler();
  }
  // This is tested before opened. When OpenSession fails, stoppable stays true, so this branch
  // runs only with a session open, and that session must be closed.
  if (!stoppable) {
    std::cerr << "qzsettctl: cannot set up the stop signals\n";
    CloseSession(context);
    return kExitFailed;
  }
  // OpenSession has already printed why and shut the library down.
  if (opened != kExitOk) return opened;
  const int result = command->run(context);
  // The session is closed whatever the command returned, and the command's status is passed on.
  CloseSession(context);
  return result;
}

}  // namespace
}  // namespace qzctl

int main(int argc, char **argv) {
  qz::IgnoreBrokenPipe();
  std::vector<std::string> args(argv + 1, argv + argc);
  const int result = qzctl::Run(args);
  // Flushing here makes any pending write error show in the stream state. A failed write turns
  // success into kExitFailed but keeps any earlier failure code.
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "qzsettctl: cannot write the output\n");
    return result == qzctl::kExitOk ? qzctl::kExitFailed : result;
  }
  return result;
}
