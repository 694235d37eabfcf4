/*
 * Maps each settings object type number to two operations. A builder fills a property set with the
 * defaults of that type. A rewriter reads a set into a fresh object and writes every value back
 * out. BuildDefaultObject and RewriteObject scan the same table and use the first row whose type
 * matches, while DefaultObjectTypes lists the types in table order. Most rows use the Template and
 * Rewrite templates over a settings class; guests, VDI hosts, scheduler entries and the generic
 * value types need their own functions.
 */
#include "model/DefaultObjects.h"

#include <ctime>

#include "model/Administration.h"
#include "model/ClientRules.h"
#include "model/ConnectionSettings.h"
#include "model/Devices.h"
#include "model/Exchange.h"
#include "model/Gateway.h"
#include "model/Groups.h"
#include "model/GuestSettings.h"
#include "model/HaLoadBalancer.h"
#include "model/PubDefaults.h"
#include "model/Servers.h"
#include "model/Sites.h"
#include "model/SystemSettings.h"
#include "model/UniversalPrinting.h"
#include "model/VdiPools.h"
#include "model/VdiSettings.h"

namespace qz::model {

namespace {

using Builder = void (*)(CPropertySetPtr &set, const std::u16string &name);
using Rewriter = void (*)(CPropertySetPtr &in, CPropertySetPtr &out);

template <class T>
void Template(CPropertySetPtr &set, const std::u16string &) {
  // A default-constructed object is written in template mode, so the set holds the type's
  // defaults.
  T object;
  object.Exchange(set, ModeWriteTemplate);
}

template <class T>
void Rewrite(CPropertySetPtr &in, CPropertySetPtr &out) {
  // Reading into a fresh object and writing everything back gives absent input values their
  // defaults in the output.
  T object;
  object.Exchange(in, ModeRead);
  object.Exchange(out, ModeWriteAll);
}

// "DWord" / "Int" / "String" = {ObjectName, ObjectType}.
template <uint32_t kType>
void GenericValue(CPropertySetPtr &set, const std::u16string &name) {
  // Any type other than the two integer ones gets the "String" key.
  const char *key = kType == kElementUInt32 ? "DWord" : kType == kElementInt ? "Int" : "String";
  CPropertySetPtr value = PropertySets::CPropertySet::Create();
  value->SetWString("ObjectName", name);
  value->SetUInt32("ObjectType", kType);
  PropertySets::EnsureSet(set);
  set->SetPropertySet(key, value);
}

void SchedulerEntry(CPropertySetPtr &set, const std::u16string &) {
  // The entry starts now and ends 3600 seconds, one hour, later. Both times are stored with
  // SetInt64Text.
  SetInt64Text(set, "Start", static_cast<int64_t>(std::time(nullptr)));
  SetInt64Text(set, "End", static_cast<int64_t>(std::time(nullptr)) + 3600);
  PropertySets::SetUInt32(set, "Rep", 2);
}

void Guest(CPropertySetPtr &set, const std::u16string &) {
  const CDefaultGuestSettings defaults;
  // The guest settings take no source set, only the guest defaults.
  CGuestSettings guest(CPropertySetPtr(), defaults);
  guest.Exchange(set, ModeWriteTemplate);
}

// A VDI host with the guest defaults its guest list falls back to.
void VdiHost(CPropertySetPtr &set, const std::u16string &) {
  const CDefaultGuestSettings defaults;
  CVDIHostInfo host;
  host.Exchange(set, &defaults, ModeWriteTemplate);
}

void RewriteGuest(CPropertySetPtr &in, CPropertySetPtr &out) {
  const CDefaultGuestSettings defaults;
  // Here the constructor does the reading from in; only the write is a separate call.
  CGuestSettings guest(in, defaults);
  guest.Exchange(out, ModeWriteAll);
}

void RewriteVdiHost(CPropertySetPtr &in, CPropertySetPtr &out) {
  const CDefaultGuestSettings defaults;
  CVDIHostInfo host;
  // Both passes get the same defaults object.
  host.Exchange(in, &defaults, ModeRead);
  host.Exchange(out, &defaults, ModeWriteAll);
}

void PoolMemberList(CPropertySetPtr &set, const std::u16string &) {
  WritePoolMemberList(set, ModeWriteTemplate, PoolMembers());
}

struct DefaultObjectRow {
  uint32_t type;
  Builder build;
  Rewriter rewrite;  // null for the types that are no settings class
};

// Object types of Sett_GetDefault, in the order they were added.
const DefaultObjectRow kDefaultObjects[] = {
    {1, Template<CTerminalServersInfo>, Rewrite<CTerminalServersInfo>},
    {15, Template<CVDIPool>, Rewrite<CVDIPool>},
    {19, Template<CRDPServersGroup>, Rewrite<CRDPServersGroup>},
    {20, Template<CNonPublishedDesktopFilters>, Rewrite<CNonPublishedDesktopFilters>},
    {22, Template<CLoadBalancerSettings>, Rewrite<CLoadBalancerSettings>},
    {23, Template<CConnectionSettings>, Rewrite<CConnectionSettings>},
    {30, Template<CClientRuleDetails>, Rewrite<CClientRuleDetails>},
    {38, Template<CPubDefaultsSettings>, Rewrite<CPubDefaultsSettings>},
    {37, Template<CWindowsDeviceCommonSettings>, Rewrite<CWindowsDeviceCommonSettings>},
    {24, Template<CUniversalScanningSettings>, Rewrite<CUniversalScanningSettings>},
    {25, Template<CUniversalPrintingSettings>, Rewrite<CUniversalPrintingSettings>},
    {26, Template<CSystemSettings>, Rewrite<CSystemSettings>},
    {29, Template<CReportingSettings>, Rewrite<CReportingSettings>},
    {33, Template<CAdminSettings>, Rewrite<CAdminSettings>},
    {2, VdiHost, RewriteVdiHost},
    {5, Template<CQzTemplateInfo>, Rewrite<CQzTemplateInfo>},
    {16, Template<CPersistentGuestInfo>, Rewrite<CPersistentGuestInfo>},
    {28, Template<CVDISettings>, Rewrite<CVDISettings>},
    {3, Template<CGatewayInfo>, Rewrite<CGatewayInfo>},
    {4, Template<CPCInfo>, Rewrite<CPCInfo>},
    {7, Template<CBackupCtrlInfo>, Rewrite<CBackupCtrlInfo>},
    {9, Template<CSiteInfo>, Rewrite<CSiteInfo>},
    {10, Template<CSettingsVersionInfo>, Rewrite<CSettingsVersionInfo>},
    {39, Template<CHTML5UISettings>, Rewrite<CHTML5UISettings>},
    {40, Template<CHALBSettings>, Rewrite<CHALBSettings>},
    {kElementUInt32, GenericValue<kElementUInt32>, nullptr},
    {kElementInt, GenericValue<kElementInt>, nullptr},
    {kElementString, GenericValue<kElementString>, nullptr},
    {kElementSchedulerEntry, SchedulerEntry, Rewrite<CSchedulerEntry>},
    {kElementGuest, Guest, RewriteGuest},
    {kElementPoolMemberList, PoolMemberList, nullptr},
    {kElementMemberAllGuestsInHost, Template<CMemberAllGuestsInHost>,
     Rewrite<CMemberAllGuestsInHost>},
    {kElementMemberAllGuestsInFarm, Template<CMemberAllGuestsInFarm>,
     Rewrite<CMemberAllGuestsInFarm>},
    {kElementMemberGuest, Template<CMemberGuest>, Rewrite<CMemberGuest>},
    {kElementMemberNativePool, Template<CMemberNativePool>, Rewrite<CMemberNativePool>},
    {kElementMemberPool, Template<CMemberPool>, Rewrite<CMemberPool>},
    {kElementMemberTemplate, Template<CMemberTemplate>, Rewrite<CMemberTemplate>},
};

}  // namespace

bool BuildDefaultObject(uint32_t type, const std::u16string &name, CPropertySetPtr &set) {
  for (const DefaultObjectRow &row : kDefaultObjects) {
    // The table is searched in order and the first matching row wins. An unknown type returns
    // false and leaves set untouched.
    if (row.type != type) continue;
    PropertySets::EnsureSet(set);
    row.build(set, name);
    return true;
  }
  return false;
}

std::vector<uint32_t> DefaultObjectTypes() {
  std::vector<uint32_t> types;
  // The order is the table's, not numeric: for example, 38 comes before 37.
  for (const DefaultObjectRow &row : kDefaultObjects) types.push_back(row.type);
  return types;
}

bool RewriteObject(uint32_t type, const CPropertySetPtr &in, CPropertySetPtr &out) {
  for (const DefaultObjectRow &row : kDefaultObjects) {
    // Rows without a rewriter are passed over, so the generic values and the pool member list
    // return false, as unknown types do.
    if (row.type != type || !row.rewrite) continue;
    // The rewriter takes a non-const pointer, so it gets a copy of in, and the caller's pointer is
    // not rebound.
    CPropertySetPtr read = in;
    PropertySets::EnsureSet(out);
    row.rewrite(read, out);
    return true;
  }
  return false;
}

}  // namespace qz::model
