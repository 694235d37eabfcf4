// Default objects, built by the library without a session.
#include <iostream>

#include "Commands.h"
#include "Numbers.h"
#include "Output.h"

namespace qzctl {
namespace {

// xml goes through TakeText before ok is checked, so it is consumed on both paths. The callers
// pass nullptr when their call failed, so only a returned document can reach the printed text.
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
  // NAME is optional, and without it a null pointer is passed. The help uses NAME for the generic
  // value types.
  const char *name =
      context.args.positional.size() > 1 ? context.args.positional[1].c_str() : nullptr;
  char *xml = nullptr;
  // Types such as 0xFF000001 exceed INT_MAX. The cast to int keeps the bit pattern, which C++20
  // guarantees and which is usual before it.
  const int ok = Sett_GetDefault(static_cast<int>(type), &xml, name);
  // The message names the type as the user typed it, for example "no default for object type
  // site".
  return PrintDefault(context, ok, ok ? xml : nullptr, "object type " + context.args.positional[0]);
}

int PubDefault(CommandContext &context) {
  uint32_t kind = 0;
  if (!context.Number(0, "KIND", kind)) return kExitUsage;
  char *xml = nullptr;
  // Same pattern as for object types; KIND is parsed before any call, so a bad kind never reaches
  // the library.
  const int ok = Sett_GetPubDefault(static_cast<int>(kind), &xml);
  return PrintDefault(context, ok, ok ? xml : nullptr,
                      "published kind " + context.args.positional[0]);
}

// Takes no argument and no session, and prints only the library's default administrator document.
int AdminDefault(CommandContext &context) {
  char *xml = nullptr;
  const int ok = Sett_GetAdminDefault(&xml);
  return PrintDefault(context, ok, ok ? xml : nullptr, "administrators");
}

}  // namespace

// 1 and 2 bound TYPE and the optional NAME. All three entries leave both flags false, in line with
// the help's note that no session is needed.
void AddDefaultsCommands(std::vector<CommandDef> &table) {
  table.push_back(
      {"defaults",
       "TYPE [NAME]",
       "the default XML of an object type (Sett_GetDefault)",
       "No session is needed. TYPE is a name (qzsettctl types lists them) or a\n"
       "number, decimal or 0x hexadecimal, for example:\n"
       "  terminal-server (1)   gateway (3)        site (9)           server-group (19)\n"
       "  load-balancing (22)   connection (23)    administrator (33) published-defaults (38)\n"
       "  dword-value, int-value, string-value (0xFF000001..3): a generic value named NAME\n"
       "  scheduler-entry (0xFF000004); 0xFF000005..0xFF00000C VDI guests and pool members",
       {},
       1,
       2,
       false,
       false,
       Defaults});
  table.push_back({"pub-default",
                   "KIND",
                   "the default XML of a published object (Sett_GetPubDefault)",
                   "No session is needed. KIND is a name or number: folder (1), application (2),\n"
                   "desktop-size (3), vdi-desktop (4), pc-desktop (5), pc-application (6),\n"
                   "vdi-application (7).",
                   {},
                   1,
                   1,
                   false,
                   false,
                   PubDefault});
  table.push_back({"admin-default",
                   "",
                   "the default administrator account (Sett_GetAdminDefault)",
                   "No session is needed.",
                   {},
                   0,
                   0,
                   false,
                   false,
                   AdminDefault});
}

}  // namespace qzctl
