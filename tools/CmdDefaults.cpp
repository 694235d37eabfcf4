// Default objects, built by the library without a session.
#include <iostream>

#include "Commands.h"
#include "Numbers.h"
#include "Output.h"

namespace qzctl {
namespace {

int PrintDefault(const CommandContext &context, int ok, char *xml, const std::string &what) {
  const std::string text = TakeText(xml);
  if (!ok) {
    std::cerr << "qzsettctl " << context.commandName << ": no default for " << what << "\n";
    return kExitFailed;
  }
  return PrintDocument(text, context.output);
}

int Defaults(CommandContext &context) {
  uint32_t type = 0;
  if (!context.Number(0, "TYPE", type)) return kExitUsage;
  const char *name = context.args.positional.size() > 1 ? context.args.positional[1].c_str() : nullptr;
  char *xml = nullptr;
  const int ok = Sett_GetDefault(static_cast<int>(type), &xml, name);
  return PrintDefault(context, ok, ok ? xml : nullptr, "object type " + context.args.positional[0]);
}

int PubDefault(CommandContext &context) {
  uint32_t kind = 0;
  if (!context.Number(0, "KIND", kind)) return kExitUsage;
  char *xml = nullptr;
  const int ok = Sett_GetPubDefault(static_cast<int>(kind), &xml);
  return PrintDefault(context, ok, ok ? xml : nullptr, "published kind " + context.args.positional[0]);
}

int AdminDefault(CommandContext &context) {
  char *xml = nullptr;
  const int ok = Sett_GetAdminDefault(&xml);
  return PrintDefault(context, ok, ok ? xml : nullptr, "administrators");
}

}  // namespace

void AddDefaultsCommands(std::vector<CommandDef> &table) {
  table.push_back({"defaults", "TYPE [NAME]", "the default XML of an object type (Sett_GetDefault)",
                   "No session is needed. TYPE is decimal or 0x hexadecimal, for example:\n"
                   "  1 terminal server    2 VDI host        3 gateway          4 PC\n"
                   "  5 VDI template       7 backup agent    9 site             15 VDI pool\n"
                   "  19 server group      22 load balancing 23 connection      26 system settings\n"
                   "  29 reporting         30 client rule    33 administrator   38 published defaults\n"
                   "  0xFF000001..0xFF000003 generic DWord/Int/String value named NAME\n"
                   "  0xFF000004 scheduler entry, 0xFF000005..0xFF00000C VDI guests and pool members",
                   {}, 1, 2, false, false, Defaults});
  table.push_back({"pub-default", "KIND", "the default XML of a published object (Sett_GetPubDefault)",
                   "No session is needed. KIND: 1 folder, 2 application, 3 desktop size block,\n"
                   "4 VDI desktop, 5 PC desktop, 6 application on a PC, 7 application in a VDI desktop.",
                   {}, 1, 1, false, false, PubDefault});
  table.push_back({"admin-default", "", "the default administrator account (Sett_GetAdminDefault)",
                   "No session is needed.", {}, 0, 0, false, false, AdminDefault});
}

}  // namespace qzctl
