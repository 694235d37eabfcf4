// Administrators' rights: what an account may do, read from its
// administrator object (table 33), and what each command needs.
//
// An account's object is the one whose "AdminName" is the account name
// (ASCII case-insensitive; the lowest id when several name it). The object
// holds "Enabled" and, nested under "permissions", the flags "full", "farm",
// "publishing", "connection", "siteinf", "reporting", "client_mgmnt",
// "sessions_mgmnt", "allsites" and the "site" list. A flag that is absent
// or unreadable counts as 1, as the settings class reads it; so does an
// account without an object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzsettd {

enum class Right : uint8_t {
  kNone,  // nothing beyond the logon
  kFull,
  kFarm,
  kPublishing,
  kConnection,
  kSiteInfo,
  kReporting,
  kClientMgmt,
  kSessionsMgmt,
};

// The flag's key in "permissions" ("full", "farm", ...); "" for kNone.
const char *RightName(Right right);

// The right that changing (or locking) an object or value of a table needs.
// Tables are numbered after the settings type they hold.
Right TableRight(uint32_t table);

// What a command needs beyond the logon; a column of the command table.
struct Need {
  enum class Of : uint8_t {
    kNothing,
    kRight,             // `right`
    kRightWhenLocking,  // `right`, when the request's "Lock" is not 0
    kTable,             // TableRight of the request's "Table"
    kTableWhenLocking,  // the same, when "Lock" is not 0
    kObjectTable,       // TableRight of the table of the object named by "ID"
    kJobs,              // TableRight of each job's table (a batch)
  };
  Of of = Of::kNothing;
  Right right = Right::kNone;
};

constexpr Need kLogonOnly{};
constexpr Need Needs(Right right) { return Need{Need::Of::kRight, right}; }
constexpr Need NeedsWhenLocking(Right right) { return Need{Need::Of::kRightWhenLocking, right}; }
constexpr Need kTableNeed{Need::Of::kTable, Right::kNone};
constexpr Need kTableNeedWhenLocking{Need::Of::kTableWhenLocking, Right::kNone};
constexpr Need kObjectTableNeed{Need::Of::kObjectTable, Right::kNone};
constexpr Need kJobsNeed{Need::Of::kJobs, Right::kNone};

struct AdminRights {
  bool enabled = true;
  bool full = true, farm = true, publishing = true, connection = true, siteInfo = true,
       reporting = true, clientMgmt = true, sessionsMgmt = true;
  bool allSites = true;
  std::vector<uint32_t> sites;  // where changes are allowed when allSites is false

  // "full" grants every right, on every site.
  bool Has(Right right) const;
  bool MayChangeSite(uint32_t siteId) const;
  bool IsFullAdministrator() const { return enabled && full; }
};

// The rights an administrator object's data grants, and the account it names
// ("AdminName"). False when the data is not a property set (then `rights`
// are the defaults and `adminName` is empty).
bool ReadAdminRights(const std::string &dataXml, std::string &adminName, AdminRights &rights);

// The data of a new administrator object for an account: enabled, every
// right, all sites.
std::string FullAdministratorXml(const std::string &accountName);

}  // namespace qzsettd
