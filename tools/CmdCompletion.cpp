// `completion bash`: the shell completion of qzsettctl, written from the
// command table itself, so that it always lists the commands, options,
// table names, object types and published kinds this program accepts.
#include <iostream>
#include <set>
#include <sstream>

#include <qzsett/Tables.h>

#include "Commands.h"

namespace qzctl {
namespace {

// Joins the words with single spaces and no leading or trailing blank. An empty list gives an
// empty string.
std::string Words(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Prefixes each option name with "--", the form the script compares against typed words.
std::string OptionWords(const std::vector<OptionSpec> &options) {
  std::vector<std::string> words;
  for (const OptionSpec &option : options) words.push_back("--" + option.name);
  return Words(words);
}

// Builds every word list from the command table. First words are kept once each, in table order.
// For each icon command, the rest of its name is kept (substr(5) drops "icon "). Every
// value-taking option of any command or of the global list goes into a set, so it is sorted and
// unique. help is appended to the first words.
std::string BashScript() {
  const std::vector<CommandDef> &commands = AllCommands();
  std::vector<std::string> firstWords, iconWords, tables, types, kinds;
  std::set<std::string> seen, valueOptions;
  for (const CommandDef &command : commands) {
    const std::string first = command.name.substr(0, command.name.find(' '));
    if (seen.insert(first).second) firstWords.push_back(first);
    if (first == "icon") iconWords.push_back(command.name.substr(5));
    for (const OptionSpec &option : command.options)
      if (option.takesValue) valueOptions.insert("--" + option.name);
  }
  firstWords.push_back("help");
  for (const OptionSpec &option : GlobalOptions())
    if (option.takesValue) valueOptions.insert("--" + option.name);
  // Table names, object types and published kinds come from the library, so the script lists what
  // this build accepts.
  for (const qzsett::TableInfo &table : qzsett::kTables) tables.emplace_back(table.name);
  for (const NamedNumber &type : LibraryNames().ObjectTypes()) types.push_back(type.name);
  for (const NamedNumber &kind : LibraryNames().PublishedKinds()) kinds.push_back(kind.name);

  std::ostringstream out;
  // value_options is padded with a blank at each end so that the test " $prev " matches whole
  // words only: " --to " does not match inside " --to-id ". While walking the typed words, a value
  // option skips its value as well. icon and help take one more word into the command, so for
  // "qzsettctl icon get " the command becomes "icon get" and position stays 0.
  out << "# bash completion of qzsettctl; written by 'qzsettctl completion bash'.\n"
         "_qzsettctl() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
         "  local commands=\""
      << Words(firstWords)
      << "\"\n"
         "  local icon_commands=\""
      << Words(iconWords)
      << "\"\n"
         "  local tables=\""
      << Words(tables)
      << "\"\n"
         "  local types=\""
      << Words(types)
      << "\"\n"
         "  local kinds=\""
      << Words(kinds)
      << "\"\n"
         "  local global_options=\""
      << OptionWords(GlobalOptions())
      << "\"\n"
         "  local value_options=\" "
      << Words({valueOptions.begin(), valueOptions.end()})
      << " \"\n"
         "  COMPREPLY=()\n"
         "  # The value of an option: files where a file goes, nothing to offer otherwise.\n"
         "  if [[ \"$value_options\" == *\" $prev \"* ]]; then\n"
         "    case \"$prev\" in\n"
         "      --data-file|--out|--png) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
         "      --kind) COMPREPLY=($(compgen -W \"$kinds\" -- \"$cur\")) ;;\n"
         "    esac\n"
         "    return 0\n"
         "  fi\n"
         "  # The command (one word, two for icon and help) and the argument being typed.\n"
         "  local command=\"\" position=0 i word\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    word=\"${COMP_WORDS[i]}\"\n"
         "    if [[ \"$value_options\" == *\" $word \"* ]]; then ((i++)); continue; fi\n"
         "    [[ \"$word\" == -* ]] && continue\n"
         "    if [[ -z \"$command\" ]]; then command=\"$word\"\n"
         "    elif [[ \"$command\" == icon || \"$command\" == help ]] && ((position == 0)) && [[ "
         "\"$command\" != *\" \"* ]]; then\n"
         "      command=\"$command $word\"\n"
         "    else ((position++)); fi\n"
         "  done\n"
         "  local options=\"$global_options\" arguments=\"\"\n"
         "  case \"$command\" in\n";
  // One case per full command name, quoted because names like "icon get" hold a blank. It adds the
  // command's options to the global ones and sets arguments to its argument string, for example
  // "TYPE [NAME]" for defaults.
  for (const CommandDef &command : commands)
    out << "    \"" << command.name << "\") options=\"$options " << OptionWords(command.options)
        << "\"; arguments=\"" << command.arguments << "\" ;;\n";
  // Arguments are picked by position with brackets stripped, so [NAME] counts as NAME. TYPE
  // completes only for defaults and schema, and argument names with no rule here offer nothing.
  out << "  esac\n"
         "  if [[ \"$cur\" == -* ]]; then COMPREPLY=($(compgen -W \"$options\" -- \"$cur\")); "
         "return 0; fi\n"
         "  case \"$command\" in\n"
         "    \"\"|help) COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\")); return 0 ;;\n"
         "    icon|\"help icon\") COMPREPLY=($(compgen -W \"$icon_commands\" -- \"$cur\")); return "
         "0 ;;\n"
         "  esac\n"
         "  local -a names=($arguments)\n"
         "  local argument=\"${names[position]}\"\n"
         "  argument=\"${argument#[}\"; argument=\"${argument%]}\"\n"
         "  case \"$argument\" in\n"
         "    TABLE) COMPREPLY=($(compgen -W \"$tables\" -- \"$cur\")) ;;\n"
         "    TYPE) [[ \"$command\" == defaults || \"$command\" == schema ]] && "
         "COMPREPLY=($(compgen -W \"$types\" -- \"$cur\")) ;;\n"
         "    KIND) COMPREPLY=($(compgen -W \"$kinds\" -- \"$cur\")) ;;\n"
         "    FILE) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
         "  esac\n"
         "  return 0\n"
         "}\n"
         "complete -F _qzsettctl qzsettctl\n";
  return out.str();
}

// Only bash is accepted, and the script goes straight to std::cout, not through context.output.
int Completion(CommandContext &context) {
  if (context.args.positional[0] != "bash") {
    std::cerr << "qzsettctl completion: only bash is supported, not '" << context.args.positional[0]
              << "'\n";
    return kExitUsage;
  }
  std::cout << BashScript();
  return kExitOk;
}

}  // namespace

// Exactly one positional, the shell name.
void AddCompletionCommands(std::vector<CommandDef> &table) {
  table.push_back({"completion",
                   "SHELL",
                   "the shell completion script (bash)",
                   "Installed as share/bash-completion/completions/qzsettctl; to try it:\n"
                   "  source <(qzsettctl completion bash)",
                   {},
                   1,
                   1,
                   false,
                   false,
                   Completion});
}

}  // namespace qzctl
