// Option parsing shared by every command: --name VALUE, --name=VALUE and
// flags, anywhere among the positional arguments; "--" ends the options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qzctl {

struct OptionSpec {
  std::string name;  // without the leading dashes
  bool takesValue = false;
  std::string help;  // "--name VALUE  what it does", for the help text
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  bool Has(const std::string &name) const { return flags.count(name) || values.count(name); }
  const std::string *Value(const std::string &name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }
};

// "-h" is read as "--help". Unknown options, a missing value and a value given
// to a flag fail with why. A lone "-" is a positional argument (stdin).
bool ParseArgs(const std::vector<std::string> &args, const std::vector<OptionSpec> &specs,
               ParsedArgs &out, std::string &why);

}  // namespace qzctl
