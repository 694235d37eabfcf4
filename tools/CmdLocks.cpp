// Locks: take, release, test, owner; `lock --hold` keeps the session (and the
// lock) until it is stopped, so another session can be seen to fail.
#include <iostream>

#include "Commands.h"
#include "Output.h"
#include "platform/StopSignal.h"
#include "XmlForm.h"

namespace qzctl {
namespace {

// Reads positional 0 as TABLE and positional 1 as ID; the && stops at the first bad argument, and
// a false result is returned by every caller in this file as kExitUsage.
bool TableAndId(const CommandContext &context, uint32_t &table, uint32_t &id) {
  return context.Number(0, "TABLE", table) && context.Number(1, "ID", id);
}

// Without --hold the command ends as soon as Sett_LockObj succeeds; with --hold it blocks until a
// stop signal and then unlocks the same TABLE and ID.
int Lock(CommandContext &context) {
  uint32_t table = 0, id = 0;
  if (!TableAndId(context, table, id)) return kExitUsage;
  if (!Sett_LockObj(context.session, table, id)) return context.Failed("Sett_LockObj");
  if (!context.args.Has("hold")) return kExitOk;

  std::cerr << "qzsettctl: holding the lock on table " << table << " id " << id
            << "; stop with Ctrl-C or SIGTERM" << std::endl;
  // A failed wait is only reported and does not return early, so the command still goes on to
  // unlock the object rather than leaving the lock behind.
  if (qz::WaitForStop(nullptr, -1) == qz::StopWait::Failed)
    std::cerr << "qzsettctl: waiting failed\n";
  // An unlock failure after the wait is returned through Failed, so the exit status shows that the
  // lock may still be held.
  if (!Sett_UnlockObj(context.session, table, id)) return context.Failed("Sett_UnlockObj");
  std::cerr << "qzsettctl: lock released" << std::endl;
  return kExitOk;
}

int Unlock(CommandContext &context) {
  uint32_t table = 0, id = 0;
  if (!TableAndId(context, table, id)) return kExitUsage;
  if (!Sett_UnlockObj(context.session, table, id)) return context.Failed("Sett_UnlockObj");
  return kExitOk;
}

// Prints the int that Sett_IsObjLocked filled in, unchanged, under the key Locked.
int Locked(CommandContext &context) {
  uint32_t table = 0, id = 0;
  if (!TableAndId(context, table, id)) return kExitUsage;
  int locked = 0;
  if (!Sett_IsObjLocked(context.session, table, id, &locked))
    return context.Failed("Sett_IsObjLocked");
  ResultDocument result;
  result.AddInt32("Locked", locked);
  return PrintDocument(result.Text(), context.output);
}

int LockOwner(CommandContext &context) {
  uint32_t table = 0, id = 0;
  if (!TableAndId(context, table, id)) return kExitUsage;
  char *owner = nullptr;
  const int ok = Sett_GetLockOwner(context.session, table, id, &owner);
  // TakeText runs before ok is checked, so whatever the call left in owner is taken on the failure
  // path too.
  const std::string ownerText = TakeText(owner);
  if (!ok) return context.Failed("Sett_GetLockOwner");
  ResultDocument result;
  result.AddString("LockOwner", ownerText);
  return PrintDocument(result.Text(), context.output);
}

}  // namespace

// Each entry gives the name, the argument synopsis, the summary, the details, the options, the
// minimum and maximum positional counts, two flags and the handler; lock is the only entry here
// that sets the second flag.
void AddLockCommands(std::vector<CommandDef> &table) {
  table.push_back({"lock",
                   "TABLE ID",
                   "lock an object (Sett_LockObj)",
                   "With --hold the session stays open, holding the lock, until SIGINT,\n"
                   "SIGTERM or SIGHUP; then the object is unlocked.",
                   {{"hold", false, "--hold                keep the lock until stopped"}},
                   2,
                   2,
                   true,
                   true,
                   Lock});
  table.push_back({"unlock",
                   "TABLE ID",
                   "unlock an object (Sett_UnlockObj)",
                   "",
                   {},
                   2,
                   2,
                   true,
                   false,
                   Unlock});
  table.push_back({"locked",
                   "TABLE ID",
                   "is the object locked by someone else? (Sett_IsObjLocked)",
                   "Prints Locked: 1 when another administrator holds the lock.",
                   {},
                   2,
                   2,
                   true,
                   false,
                   Locked});
  table.push_back({"lock-owner",
                   "TABLE ID",
                   "who holds the lock (Sett_GetLockOwner)",
                   "",
                   {},
                   2,
                   2,
                   true,
                   false,
                   LockOwner});
}

}  // namespace qzctl
