// The rights of each account, from the administrator objects (table 33) of
// the store. Read again as soon as table 33 has changed (its change counter
// moved), so a change of rights counts from the next command on, whoever
// made it: a command, an import, or `qzsettd add-account` beside a running
// service.
//
// Thread-safe: its own lock; the store it reads is the caller's to guard.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "rights/Rights.h"
#include "store/SettStore.h"

namespace qzsettd {

// Administrator objects by lower-case "AdminName"; the lowest id wins.
using AdministratorMap = std::map<std::string, AdminRights>;

// Reads every administrator object of the store as it stands (inside the
// caller's transaction, uncommitted changes included).
bool ScanAdministrators(SettStore &store, AdministratorMap &out);

// The rights of an account: its object's, or, without one, those of an
// object at its defaults (enabled, every right).
AdminRights RightsOf(const AdministratorMap &administrators, const std::string &account);

// True when one of the accounts is an enabled administrator with "full".
bool HasFullAdministrator(const AdministratorMap &administrators,
                          const std::vector<std::string> &accounts);

// The administrator object that names the account (lowest id), if any;
// false only when the store fails.
bool FindAdministratorObject(SettStore &store, const std::string &account, ObjectRecord &out,
                             bool &found);

// The change counter of table 33: it moves with every change of an
// administrator object.
bool AdministratorsCounter(SettStore &store, uint32_t &counter);

class RightsBook {
 public:
  RightsBook() = default;
  RightsBook(const RightsBook &) = delete;
  RightsBook &operator=(const RightsBook &) = delete;

  // Call with the store in a committed state (at the start of a command),
  // so that no change that is later rolled back is kept.
  bool Lookup(SettStore &store, const std::string &account, AdminRights &out);

 private:
  std::mutex m_mutex;
  bool m_loaded = false;      // guarded by m_mutex
  uint32_t m_counter = 0;     // guarded by m_mutex: table 33's counter when read
  AdministratorMap m_byName;  // guarded by m_mutex
};

}  // namespace qzsettd
