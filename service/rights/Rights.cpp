/*
 * Maps between administrator rights, their "permissions" keys and settings tables. It answers
 * whether an AdminRights value grants a right or a site, and converts between an administrator
 * object's XML and AdminRights. The kFlags table links each key to its AdminRights field, so
 * reading and building an administrator walk the same list in the same order.
 */
#include "rights/Rights.h"

#include <algorithm>

#include "common/SetValues.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "platform/TextConv.h"
#include "qzsett/Tables.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// The flags of "permissions" in the settings class's order.
struct Flag {
  const char *key;
  // A member pointer lets one loop set or read any flag field through `rights.*flag.field`.
  bool AdminRights::*field;
};
constexpr Flag kFlags[] = {
    {"full", &AdminRights::full},
    {"farm", &AdminRights::farm},
    {"publishing", &AdminRights::publishing},
    {"connection", &AdminRights::connection},
    {"siteinf", &AdminRights::siteInfo},
    {"reporting", &AdminRights::reporting},
    {"client_mgmnt", &AdminRights::clientMgmt},
    {"sessions_mgmnt", &AdminRights::sessionsMgmt},
    {"allsites", &AdminRights::allSites},
};

void ReadFlag(const CPropertySetPtr &set, const char *key, bool &flag) {
  // ReadFlag changes the flag only when ReadNumber succeeds, and any nonzero value counts as set:
  // 0 gives false, 2 gives true. An absent key leaves the field as it was, which is true after
  // ReadAdminRights resets `rights`.
  uint32_t value = 1;
  if (ReadNumber(set, key, value)) flag = value != 0;
}

}  // namespace

const char *RightName(Right right) {
  switch (right) {
    case Right::kNone:
      return "";
    case Right::kFull:
      return "full";
    case Right::kFarm:
      return "farm";
    case Right::kPublishing:
      return "publishing";
    case Right::kConnection:
      return "connection";
    case Right::kSiteInfo:
      return "siteinf";
    case Right::kReporting:
      return "reporting";
    case Right::kClientMgmt:
      return "client_mgmnt";
    case Right::kSessionsMgmt:
      return "sessions_mgmnt";
  }
  // Reached only for a value outside the enum's members.
  return "";
}

Right TableRight(uint32_t table) {
  using namespace qzsett;
  constexpr uint32_t kClientDeviceSettings = 37;  // object type 37, not named in Tables.h
  constexpr uint32_t kPublishedDefaults = 38;     // object type 38, likewise
  switch (table) {
    case kTablePublished:
    case kTableIcons:
    case kPublishedDefaults:
      return Right::kPublishing;
    case kTableDevices:
    case kTableClientRules:
    case kClientDeviceSettings:
      return Right::kClientMgmt;
    case kTableLoadBalancing:
    case kTableConnection:
      return Right::kConnection;
    case kTableReporting:
      return Right::kReporting;
    case kTableAdmins:
      return Right::kFull;
    default:  // servers, gateways, VDI, sites and the farm's other settings
      // Any table not listed here, including an unknown number, needs the farm right.
      return Right::kFarm;
  }
}

bool AdminRights::Has(Right right) const {
  // "full" grants everything, including kFull itself, which no other flag grants.
  if (full) return true;
  switch (right) {
    case Right::kNone:
      return true;
    case Right::kFull:
      return false;
    case Right::kFarm:
      return farm;
    case Right::kPublishing:
      return publishing;
    case Right::kConnection:
      return connection;
    case Right::kSiteInfo:
      return siteInfo;
    case Right::kReporting:
      return reporting;
    case Right::kClientMgmt:
      return clientMgmt;
    case Right::kSessionsMgmt:
      return sessionsMgmt;
  }
  return false;
}

bool AdminRights::MayChangeSite(uint32_t siteId) const {
  // With allSites false and an empty site list, only a full administrator may change any site.
  return full || allSites || std::find(sites.begin(), sites.end(), siteId) != sites.end();
}

bool ReadAdminRights(const std::string &dataXml, std::string &adminName, AdminRights &rights) {
  // Both outputs are reset first, so a false return leaves the defaults and an empty name.
  rights = AdminRights();
  adminName.clear();
  const CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(dataXml, PropertySets::kRootXml);
  if (!set) return false;
  ReadUtf8(set, "AdminName", adminName);
  ReadFlag(set, "Enabled", rights.enabled);
  CPropertySetPtr permissions;
  set->GetPropertySet("permissions", permissions);
  // "allsites" is read with the other flags; it has no Right value and only MayChangeSite consults
  // it.
  for (const Flag &flag : kFlags) ReadFlag(permissions, flag.key, rights.*flag.field);
  ReadNumberArray(permissions, "site", rights.sites);
  return true;
}

std::string FullAdministratorXml(const std::string &accountName) {
  CPropertySetPtr permissions = CPropertySet::Create();
  // Every kFlags key is set to 1, including "allsites"; with no "site" list, reading this data
  // back gives an enabled account with every right on all sites.
  for (const Flag &flag : kFlags) permissions->SetUInt32(flag.key, 1);
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("SID", u"");
  set->SetUInt32("Enabled", 1);
  set->SetWString("AdminName", qz::Utf8ToUtf16(accountName));
  set->SetWString("Email", u"");
  set->SetWString("Mobile", u"");
  set->SetUInt32("NotifySystem", 1);
  set->SetPropertySet("permissions", permissions);
  return PropertySets::PropertySetToXmlUtf8(set, PropertySets::kRootXml);
}

}  // namespace qzsettd
