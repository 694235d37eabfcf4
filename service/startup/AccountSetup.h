// `qzsettd add-account`: an account in DATA/accounts and, in the store, the
// administrator object that gives it its rights (enabled, every right, all
// sites) when no object names the account yet. It may run beside a service
// that uses the same store: it keeps that service's locks, and the service
// reads rights again once table 33 has changed.
#pragma once

#include <cstdint>
#include <string>

namespace qzsettd {

struct AccountSetup {
  std::string dataDir;
  std::string dbFile;  // empty: no store to write to (the account then has full rights)
  std::string name;
  uint32_t iterations = 0;
};

// False with `error` when the account could not be saved. The account saved,
// `note` says what became of its administrator object (created, there
// already, or not reachable and why).
bool AddAdministratorAccount(const AccountSetup &setup, const std::string &password,
                             std::string &error, std::string &note);

}  // namespace qzsettd
