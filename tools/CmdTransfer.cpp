// Export and import of the whole configuration by the service.
#include "Commands.h"

namespace qzctl {
namespace {

// PATH is passed to the service unchanged; any failure is reported through Failed under the
// Sett_Export name.
int Export(CommandContext &context) {
  if (!Sett_Export(context.session, context.args.positional[0].c_str()))
    return context.Failed("Sett_Export");
  return kExitOk;
}

int Import(CommandContext &context) {
  if (!Sett_Import(context.session, context.args.positional[0].c_str()))
    return context.Failed("Sett_Import");
  return kExitOk;
}

}  // namespace

void AddTransferCommands(std::vector<CommandDef> &table) {
  // The same details text serves both commands, because in each case the path is resolved on the
  // service's machine and not by this tool.
  const std::string where =
      "PATH names a file on the service's machine; the service writes or reads it.";
  table.push_back({"export",
                   "PATH",
                   "have the service export the configuration (Sett_Export)",
                   where,
                   {},
                   1,
                   1,
                   true,
                   false,
                   Export});
  table.push_back({"import",
                   "PATH",
                   "have the service import a configuration (Sett_Import)",
                   where,
                   {},
                   1,
                   1,
                   true,
                   false,
                   Import});
}

}  // namespace qzctl
