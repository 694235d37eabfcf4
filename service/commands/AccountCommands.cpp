// Accounts (92) and properties of users (300, 302).
#include "commands/CommandCall.h"
#include "rights/RightsBook.h"
#include "startup/Accounts.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

// By "SID": the administrator object that carries it, and its account. By
// "User": the service's account of that name, and its object's SID ("" when
// no object names it).
void CommandProcessor::Call::ResolveAccount() {
  std::string user, sid;
  OptText("User", user);
  OptText("SID", sid);
  if (!sid.empty()) {
    std::vector<ObjectRecord> admins;
    if (!m_store.ListObjects(kTableAdmins, 0, admins)) return FailStore();
    for (const ObjectRecord &admin : admins) {
      if (admin.sid != sid) continue;
      std::string account;
      AdminRights rights;
      ReadAdminRights(admin.data, account, rights);
      Reply().SetWString("User", Wide(account.empty() ? admin.name : account));
      Reply().SetWString("SID", Wide(sid));
      return;
    }
    return Fail(kErrNotFound, "No administrator has the SID \"" + sid + "\".");
  }
  if (user.empty()) return Fail(kErrInvalidRequest, "Name an account in \"User\" or \"SID\".");
  std::string stored;
  uint32_t userId = 0;
  if (!m_accounts || !m_accounts->Find(user, stored, userId))
    return Fail(kErrNotFound, "No account \"" + user + "\".");
  ObjectRecord admin;
  bool found = false;
  if (!FindAdministratorObject(m_store, stored, admin, found)) return FailStore();
  Reply().SetWString("User", Wide(stored));
  Reply().SetWString("SID", Wide(found ? admin.sid : std::string()));
}

void CommandProcessor::Call::GetUserProp() {
  std::string user, data;
  uint32_t prop = 0;
  if (!Text("User", user) || !U32("Prop", prop)) return;
  switch (m_store.Catalogue().records.GetUserProperty(user, prop, data)) {
    case StoreStatus::kOk:
      Reply().SetWString("Data", Wide(data));
      Reply().SetUInt32("Ret", 1);
      return;
    case StoreStatus::kNotFound:  // not an error: "Ret" 0 says it is not set
      Reply().SetUInt32("Ret", 0);
      return;
    default:
      FailStore();
  }
}

void CommandProcessor::Call::SetUserProp() {
  std::string user, data;
  uint32_t prop = 0;
  if (!NameText("User", true, user) || !U32("Prop", prop) || !Text("Data", data)) return;
  if (user.empty()) return Fail(kErrInvalidRequest, "The user name \"User\" is empty.");
  if (!m_store.Catalogue().records.SetUserProperty(user, prop, data)) return FailStore();
  Reply().SetUInt32("Ret", 1);
}

}  // namespace qzsettd
