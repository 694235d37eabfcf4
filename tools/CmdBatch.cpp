// `batch`: single-value changes committed in one transaction.
#include <fstream>
#include <iostream>
#include <sstream>

#include "BatchJobs.h"
#include "Commands.h"
#include "Output.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

// Reads the whole input and parses every line before any update starts, so a malformed line ends
// the command with kExitUsage before anything reaches the service. The jobs then go into one
// update handle in file order and are committed together.
int Batch(CommandContext &context) {
  const std::string path = context.args.positional.empty() ? "-" : context.args.positional[0];
  std::string content, why;
  std::vector<BatchJob> jobs;
  if (!ReadInput(path, content, why)) {
    std::cerr << "qzsettctl batch: " << why << "\n";
    return kExitUsage;
  }
  std::istringstream in(content);
  if (!ParseBatchJobs(in, jobs, why)) {
    std::cerr << "qzsettctl batch: " << (path == "-" ? "stdin" : path) << ", " << why << "\n";
    return kExitUsage;
  }
  // A zero handle means no update was started. Nothing has been added yet, so returning is enough.
  uint32_t handle = static_cast<uint32_t>(Sett_StartUpdate());
  if (handle == 0) {
    std::cerr << "qzsettctl batch: Sett_StartUpdate gave no batch\n";
    return kExitFailed;
  }
  for (const BatchJob &job : jobs) {
    // Text jobs pass defaultText and text, and number jobs pass defaultNumber and number. The
    // other pair of each job is not used.
    if (job.isText)
      Sett_AddToUpdateStr(handle, job.table, job.key.c_str(), job.defaultText.c_str(),
                          job.text.c_str(), job.site);
    else
      Sett_AddToUpdateInt(handle, job.table, job.key.c_str(), job.defaultNumber, job.number,
                          job.site);
  }
  // Committing ends the batch whatever the result.
  if (!Sett_CommitUpdate(context.session, &handle)) return context.Failed("Sett_CommitUpdate");
  ResultDocument result;
  // Jobs counts parsed job lines only: a file with three jobs and two comment lines prints Jobs 3.
  result.AddUInt32("Jobs", static_cast<uint32_t>(jobs.size()));
  return PrintDocument(result.Text(), context.output);
}

}  // namespace

// 0 and 1 bound the optional FILE argument. Like the icon entries, whose handlers also use
// context.session, this entry sets the first flag.
void AddBatchCommands(std::vector<CommandDef> &table) {
  table.push_back({"batch",
                   "[FILE]",
                   "commit value changes in one batch (Sett_StartUpdate ... Sett_CommitUpdate)",
                   "Jobs come from FILE, or standard input when FILE is - or absent, one a line:\n"
                   "  int TABLE KEY DEFAULT VALUE [SITE]\n"
                   "  str TABLE KEY DEFAULT VALUE [SITE]\n"
                   "Blank-separated; double quotes keep blanks in a field (\\\" and \\\\ inside).\n"
                   "Lines starting with # are comments. SITE defaults to 0. TABLE is a table\n"
                   "name (qzsettctl tables) or number. Prints the job count.",
                   {},
                   0,
                   1,
                   true,
                   false,
                   Batch});
}

}  // namespace qzctl
