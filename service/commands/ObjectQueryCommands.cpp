// Objects found by name (21, 26), flags (32), audit (138) and priority
// (667).
#include "commands/CommandCall.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

// Resolves the table of an object id: an explicit "Table" wins, otherwise the catalogue must hold
// the id in exactly one table; on every false return the call has already been failed.
bool CommandProcessor::Call::ObjectTable(uint32_t id, uint32_t &table) {
  if (m_request->Find("Table")) return U32("Table", table);
  // Ids are unique per table only: without a table the id must name one.
  std::vector<uint32_t> tables;
  if (!m_store.Catalogue().objects.TablesWithId(id, tables)) {
    FailStore();
    return false;
  }
  if (tables.empty()) {
    Fail(kErrNotFound, "No object " + std::to_string(id) + ".");
    return false;
  }
  if (tables.size() > 1) {
    std::string names;
    // Lists the candidates, e.g. tables 7 and 17 give "7, 17".
    for (uint32_t t : tables) names += (names.empty() ? "" : ", ") + std::to_string(t);
    Fail(kErrInvalidRequest, "Object " + std::to_string(id) + " exists in tables " + names +
                                 "; send \"Table\" to choose one.");
    return false;
  }
  table = tables.front();
  return true;
}

void CommandProcessor::Call::FindObj() {
  uint32_t table = 0, id = 0;
  std::string name;
  if (!U32("Table", table) || !Text("Name", name)) return;
  // FindObj passes site 0, while GetObjByName below forwards the optional "SiteID".
  switch (m_store.Catalogue().objects.FindByName(table, name, 0, id)) {
    case StoreStatus::kOk:
      Reply().SetUInt32("ID", id);
      return;
    case StoreStatus::kNotFound:
      Fail(kErrNotFound,
           "No object named \"" + name + "\" in table " + std::to_string(table) + ".");
      return;
    default:
      FailStore();
  }
}

void CommandProcessor::Call::GetObjByName() {
  uint32_t table = 0, site = 0, lock = 0, id = 0;
  std::string name;
  if (!U32("Table", table) || !Text("Name", name)) return;
  OptU32("SiteID", site);
  OptU32("Lock", lock);
  switch (m_store.Catalogue().objects.FindByName(table, name, site, id)) {
    case StoreStatus::kOk:
      break;
    case StoreStatus::kNotFound:
      Fail(kErrNotFound, "No object named \"" + name + "\" in table " + std::to_string(table) +
                             (site ? " and site " + std::to_string(site) : std::string()) + ".");
      return;
    default:
      FailStore();
      return;
  }
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  // The lock is taken only after the lookup and load succeed, so a failed request leaves nothing
  // locked.
  if (lock != 0 && !TakeLock(table, id)) return;
  Reply().SetUInt32("ID", id);
  Reply().SetWString("Data", Wide(record.data));
  Reply().SetUInt32("Flags", record.flags);
}

void CommandProcessor::Call::SetObjFlags() {
  uint32_t id = 0, flags = 0, table = 0;
  // No "Table" is read directly here; ObjectTable takes it from the request if present or infers
  // it from the id.
  if (!U32("ID", id) || !U32("Flags", flags) || !ObjectTable(id, table)) return;
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  record.flags = flags;
  StoreUpdate(record, false);
}

void CommandProcessor::Call::GetObjAudit() {
  uint32_t id = 0, table = 0;
  if (!U32("ID", id) || !ObjectTable(id, table)) return;
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  Reply().SetWString("AdminCreate", Wide(record.adminCreate));
  Reply().SetWString("AdminLastMod", Wide(record.adminLastMod));
  Reply().SetUInt32("TimeCreate", record.timeCreate);
  Reply().SetUInt32("TimeLastMod", record.timeLastMod);
}

void CommandProcessor::Call::ChangePriority() {
  uint32_t table = 0, site = 0, id = 0, increase = 0, affected = 0;
  if (!U32("Table", table) || !U32("SiteID", site) || !U32("ID", id) ||
      !U32("IncPriorty", increase))
    return;
  OptU32("AffctdID", affected);
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  // Rights are checked against the site stored on the object before that site is compared with the
  // requested one.
  if (!MayChange(record.siteId)) return;
  if (record.siteId != site) {
    Fail(kErrNotFound, "Object " + std::to_string(id) + " of table " + std::to_string(table) +
                           " is not in site " + std::to_string(site) + ".");
    return;
  }
  ObjectQueries &objects = m_store.Catalogue().objects;
  // The order of a table and site is numbered 1, 2, 3, ... the first time
  // it is changed with objects from an earlier store in it (priority 0) or
  // with the number of one of the two objects shared by a third; otherwise
  // a move is a swap of two numbers found through the order's index.
  const bool towardsFront = increase != 0;
  bool renumber = false;
  // Renumbering is requested up front when the order holds unnumbered objects.
  if (!objects.HasUnnumbered(table, site, renumber)) return FailStore();
  PriorityEntry self{id, 0}, other;
  bool found = false;
  // At most two passes: a tie on the object or its neighbour after the first forces a renumbering
  // and a fresh read, since swapping equal numbers would change nothing.
  for (int pass = 0; pass < 2; ++pass) {
    if (renumber && !objects.Renumber(table, site)) return FailStore();
    bool tied = false;
    if (!objects.PriorityOf(table, id, self.priority) ||
        !objects.Neighbour(table, site, self, towardsFront, other, found) ||
        !objects.Tied(table, site, self, tied) ||
        (found && !tied && !objects.Tied(table, site, other, tied)))
      return FailStore();
    if (!tied) break;
    renumber = true;
  }
  // No neighbour in that direction: a given "AffctdID" makes this an error, otherwise "Ret" 0
  // reports that nothing moved.
  if (!found) {
    if (affected != 0) {
      Fail(kErrInvalidRequest,
           "Object " + std::to_string(id) + " is already at that end of the order.");
      return;
    }
    Reply().SetUInt32("Ret", 0);
    return;
  }
  // "AffctdID" lets the client insist on the neighbour it saw; any other object found there
  // refuses the move.
  if (affected != 0 && affected != other.id) {
    Fail(kErrInvalidRequest, "Object " + std::to_string(affected) + " is not next to object " +
                                 std::to_string(id) + " in that direction.");
    return;
  }
  ObjectRecord neighbour;
  // Both locks are checked before any write, and the neighbour's record is loaded for the
  // announcement below.
  if (!LoadObject(table, other.id, neighbour) || !CheckNotLockedByOther(table, id) ||
      !CheckNotLockedByOther(table, other.id))
    return;
  const uint32_t now = NowSeconds();
  // The two numbers are swapped: with the object at 5 and the neighbour at 4, the object gets 4
  // and the neighbour 5, both stamped with the same user and time.
  if (!objects.MovePriority(table, id, other.priority, m_session.user, now) ||
      !objects.MovePriority(table, other.id, self.priority, m_session.user, now)) {
    FailStore();
    return;
  }
  // Both objects changed, so both are announced.
  Announce(kActionUpdated, record);
  Announce(kActionUpdated, neighbour);
  Reply().SetUInt32("Ret", 1);
}

}  // namespace qzsettd
