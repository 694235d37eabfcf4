/*
 * Implements the add-account command. The account is written to the accounts file first. Then,
 * when a store file is given, an administrator object with full rights is inserted in one
 * transaction, unless an object already names the account. Only a failure to save the account is
 * an error; every outcome of the store step ends up in `note`.
 */
#include "startup/AccountSetup.h"

#include <ctime>

#include "rights/Rights.h"
#include "rights/RightsBook.h"
#include "startup/Accounts.h"
#include "store/CatalogueStore.h"
#include "store/MessageStore.h"
#include "store/SettStore.h"

namespace qzsettd {
namespace {

constexpr const char *kActor = "qzsettd add-account";

// Creates the object unless one names the account; false with `why`.
bool EnsureAdministratorObject(SettStore &store, const std::string &name, std::string &note,
                               std::string &why) {
  SqliteTransaction transaction(store.Db());
  AdministratorMap administrators;
  // The scan runs inside the transaction, so the presence check and the insert see the same state
  // of the table.
  if (!transaction.Began() || !ScanAdministrators(store, administrators)) {
    why = store.Db().LastError();
    return false;
  }
  if (administrators.count(LowerAscii(name)) != 0) {
    note = "its administrator object is there already; its rights stay as they are";
    return true;
  }
  ObjectRecord record;
  record.table = kTableAdmins;
  record.name = name;
  record.data = FullAdministratorXml(name);
  record.adminCreate = record.adminLastMod = kActor;
  // Creation and modification times are the current time in seconds, cut to 32 bits.
  record.timeCreate = record.timeLastMod = static_cast<uint32_t>(time(nullptr));
  store.Catalogue().changeLog.SetActor(0, kActor);
  if (store.InsertObject(record) != StoreStatus::kOk || !transaction.Commit()) {
    why = store.Db().LastError();
    return false;
  }
  note = "administrator object " + std::to_string(record.id) + " created with full rights";
  return true;
}

}  // namespace

bool AddAdministratorAccount(const AccountSetup &setup, const std::string &password,
                             std::string &error, std::string &note) {
  Accounts accounts(setup.dataDir + "/" + kAccountsFileName);
  // An iterations value of 0 in the setup selects kDefaultPbkdf2Iterations.
  if (!accounts.AddOrReplace(setup.name, password,
                             setup.iterations ? setup.iterations : kDefaultPbkdf2Iterations,
                             &error))
    return false;
  note.clear();
  if (setup.dbFile.empty()) {
    note = "no store to hold its administrator object: the account has full rights";
    return true;
  }
  SettStore store;
  std::string why;
  // A store that fails to open, or to take the object, still returns true: the account is saved,
  // and `note` carries the reason from `why`.
  if (!store.Open(setup.dbFile, &why, SettStore::OpenAs::kTool) ||
      !EnsureAdministratorObject(store, setup.name, note, why))
    note = "its administrator object could not be created (" + why +
           "); until one names the account, it has full rights";
  return true;
}

}  // namespace qzsettd
