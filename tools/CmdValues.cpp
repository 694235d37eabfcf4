// Table data, single values and the service address.
#include "Commands.h"
#include "Output.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

// Reads TABLE as a table name or number and --site as a number (0 when absent), then prints the
// XML that Sett_GetTableData returns for them.
int TableData(CommandContext &context) {
  uint32_t table = 0, site = 0;
  if (!context.Number(0, "TABLE", table) || !context.OptionNumber("site", 0, site))
    return kExitUsage;
  char *xml = nullptr;
  uint32_t length = 0;
  const int ok = Sett_GetTableData(context.session, table, site, &xml, &length);
  // The buffer is taken before the result is checked, so it is released with Sett_FreeMem on
  // failure too; a null buffer gives empty text, and the length is used only when a buffer came
  // back.
  const std::string text = TakeText(xml, xml ? length : 0);
  if (!ok) return context.Failed("Sett_GetTableData");
  return PrintDocument(text, context.output);
}

int Value(CommandContext &context) {
  uint32_t table = 0;
  if (!context.Number(0, "TABLE", table)) return kExitUsage;
  uint32_t value = 0;
  // The table entry below declares exactly two positional arguments, so index 1 is KEY; it reaches
  // the service as text, never through ParseArgument.
  if (!Sett_GetGenValue(context.session, table, context.args.positional[1].c_str(), &value))
    return context.Failed("Sett_GetGenValue");
  ResultDocument result;
  result.AddUInt32("Value", value);
  return PrintDocument(result.Text(), context.output);
}

int Server(CommandContext &context) {
  char *address = nullptr;
  const int ok = Sett_GetDBServer(context.session, &address);
  // As in TableData, the address buffer is taken and released before the failure check.
  const std::string text = TakeText(address);
  if (!ok) return context.Failed("Sett_GetDBServer");
  ResultDocument result;
  result.AddString("Address", text);
  return PrintDocument(result.Text(), context.output);
}

}  // namespace

// All three commands need a session and none runs until stopped; the options, argument counts and
// help texts here are what the command line is checked against.
void AddValueCommands(std::vector<CommandDef> &table) {
  table.push_back({"table-data",
                   "TABLE",
                   "a table's data set (Sett_GetTableData)",
                   "",
                   {{"site", true, "--site SITE           the site (default 0)"}},
                   1,
                   1,
                   true,
                   false,
                   TableData});
  table.push_back({"value",
                   "TABLE KEY",
                   "a single value (Sett_GetGenValue)",
                   "KEY is passed to the service unchanged.",
                   {},
                   2,
                   2,
                   true,
                   false,
                   Value});
  table.push_back({"server",
                   "",
                   "the numeric address of the connected service (Sett_GetDBServer)",
                   "",
                   {},
                   0,
                   0,
                   true,
                   false,
                   Server});
}

}  // namespace qzctl
