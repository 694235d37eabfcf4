/*
 * Splits a command's arguments into positional texts, option values and flags, and checks each
 * option against the given specs. A single pass reads the list: a non-dash text, an empty text or
 * a lone dash is positional, and after "--" every argument is positional. A value option takes an
 * attached "=value" or else consumes the next argument.
 */
#include "CommandLine.h"

namespace qzctl {

bool ParseArgs(const std::vector<std::string> &args, const std::vector<OptionSpec> &specs,
               ParsedArgs &out, std::string &why) {
  out = ParsedArgs();
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      out.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name;
    std::string value;
    bool hasValue = false;
    if (arg == "-h") {
      name = "help";
    } else if (arg.compare(0, 2, "--") == 0) {
      name = arg.substr(2);
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasValue = true;
      }
    } else {
      why = "unknown option " + arg;
      return false;
    }
    const OptionSpec *spec = nullptr;
    for (const OptionSpec &candidate : specs)
      if (candidate.name == name) spec = &candidate;
    if (!spec) {
      why = "unknown option --" + name;
      return false;
    }
    if (!spec->takesValue) {
      if (hasValue) {
        why = "--" + name + " takes no value";
        return false;
      }
      out.flags.insert(name);
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        why = "--" + name + " needs a value";
        return false;
      }
      // The next argument is taken whatever it holds; "--site --json" sets site to "--json".
      value = args[++i];
    }
    // A repeated option keeps the last value given.
    out.values[name] = value;
  }
  return true;
}

}  // namespace qzctl
