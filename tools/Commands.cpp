/*
 * Holds what every command runs with: number parsing of arguments and options, failure reports for
 * library calls, the global options and the combined command table. ParseArgument chooses a parser
 * by the argument's label, and CommandContext's Number and OptionNumber wrap it and ParseUInt32
 * and print the usage error themselves, so a command only has to return kExitUsage. The schema
 * names and the command table are built once, on first use, in function-local statics.
 */
#include "Commands.h"

#include <iostream>

#include <qzsett/Defaults.h>

#include "Numbers.h"
#include "Output.h"
#include "XmlForm.h"

namespace qzctl {

const SchemaNames &LibraryNames() {
  // Parsed from the library's schema text on the first call and kept for the rest of the run.
  static const SchemaNames names(qzsett::SettingsSchema());
  return names;
}

// ID, PARENT and PUBTYPE are numeric but have no names, so ParseArgument reads them through its
// plain-number path.
bool IsNumericArgument(const std::string &what) {
  return what == "TABLE" || what == "ID" || what == "PARENT" || what == "TYPE" || what == "KIND" ||
         what == "PUBTYPE";
}

bool ParseArgument(const std::string &what, const std::string &text, uint32_t &value,
                   std::string &why) {
  if (what == "TABLE") {
    if (ParseTable(text, value)) return true;
    why = "TABLE must be a table name (qzsettctl tables) or an unsigned 32-bit number, not '" +
          text + "'";
    return false;
  }
  if (what == "TYPE") {
    if (LibraryNames().ObjectType(text, value)) return true;
    why = "TYPE must be an object type name (qzsettctl types) or an unsigned 32-bit number, not '" +
          text + "'";
    return false;
  }
  if (what == "KIND") {
    if (LibraryNames().PublishedKind(text, value)) return true;
    why =
        "KIND must be a published kind name (qzsettctl types) or an unsigned 32-bit number, not '" +
        text + "'";
    return false;
  }
  // Every other label accepts only a number; for example, ID "0x10" gives 16 and "abc" fails.
  if (ParseUInt32(text, value)) return true;
  why = what + " must be an unsigned 32-bit number, not '" + text + "'";
  return false;
}

bool CommandContext::Number(size_t index, const char *what, uint32_t &value) const {
  std::string why;
  // A missing argument is parsed as empty text, which fails, so the message then ends in "not ''".
  if (ParseArgument(what, index < args.positional.size() ? args.positional[index] : std::string(),
                    value, why))
    return true;
  std::cerr << "qzsettctl " << commandName << ": " << why << "\n";
  return false;
}

bool CommandContext::OptionNumber(const char *name, uint32_t fallback, uint32_t &value) const {
  const std::string *text = args.Value(name);
  // An absent option succeeds with the fallback; a present one such as "-1" fails, because
  // ParseUInt32 takes no sign.
  if (!text) {
    value = fallback;
    return true;
  }
  if (ParseUInt32(*text, value)) return true;
  std::cerr << "qzsettctl " << commandName << ": --" << name
            << " must be an unsigned 32-bit number, not '" << *text << "'\n";
  return false;
}

int CommandContext::Failed(const char *operation) const {
  int code = 0;
  Sett_GetErrorCode(session, &code);
  char *record = nullptr;
  std::string info;
  // TakeText releases the record buffer; info stays empty when no record is returned.
  if (Sett_GetErrorInfo(session, &record)) info = TakeText(record);
  std::cerr << "qzsettctl " << commandName << ": " << operation << " failed, error code " << code;
  // The record's message goes on the summary line, and the whole record follows, pretty-printed.
  const std::string message = RecordMessage(info);
  if (!message.empty()) std::cerr << ": " << message;
  std::cerr << "\n";
  if (!info.empty()) std::cerr << PrettyXml(info);
  return kExitFailed;
}

const std::vector<OptionSpec> &GlobalOptions() {
  static const std::vector<OptionSpec> options{
      {"server", true,
       "--server HOST[:PORT]  service to log on to (default 127.0.0.1, port 20001)"},
      {"user", true, "--user NAME           administrator to log on as (default $QZSETT_USER)"},
      {"json", false, "--json                typed JSON instead of XML"},
      {"raw", false, "--raw                 the library's text exactly as returned"},
      {"help", false, "--help, -h            this help"},
  };
  return options;
}

const std::vector<CommandDef> &AllCommands() {
  // Filled once by the lambda; the order of the Add calls is the order of the table.
  static const std::vector<CommandDef> table = [] {
    std::vector<CommandDef> all;
    AddObjectCommands(all);
    AddLockCommands(all);
    AddIconCommands(all);
    AddValueCommands(all);
    AddBatchCommands(all);
    AddTransferCommands(all);
    AddWatchCommands(all);
    AddDefaultsCommands(all);
    AddSchemaCommands(all);
    AddCompletionCommands(all);
    AddCatalogueCommands(all);
    AddLogCommands(all);
    return all;
  }();
  return table;
}

}  // namespace qzctl
