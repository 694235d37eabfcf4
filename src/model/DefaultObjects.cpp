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

template <class T>
void Template(CPropertySetPtr &set, const std::u16string &) {
  T object;
  object.Exchange(set, ModeWriteTemplate);
}

// "DWord" / "Int" / "String" = {ObjectName, ObjectType}.
template <uint32_t kType>
void GenericValue(CPropertySetPtr &set, const std::u16string &name) {
  const char *key = kType == kElementUInt32 ? "DWord" : kType == kElementInt ? "Int" : "String";
  CPropertySetPtr value = PropertySets::CPropertySet::Create();
  value->SetWString("ObjectName", name);
  value->SetUInt32("ObjectType", kType);
  PropertySets::EnsureSet(set);
  set->SetPropertySet(key, value);
}

void SchedulerEntry(CPropertySetPtr &set, const std::u16string &) {
  SetInt64Text(set, "Start", static_cast<int64_t>(std::time(nullptr)));
  SetInt64Text(set, "End", static_cast<int64_t>(std::time(nullptr)) + 3600);
  PropertySets::SetUInt32(set, "Rep", 2);
}

void Guest(CPropertySetPtr &set, const std::u16string &) {
  const CDefaultGuestSettings defaults;
  CGuestSettings guest(CPropertySetPtr(), defaults);
  guest.Exchange(set, ModeWriteTemplate);
}

// A VDI host with the guest defaults its guest list falls back to.
void VdiHost(CPropertySetPtr &set, const std::u16string &) {
  const CDefaultGuestSettings defaults;
  CVDIHostInfo host;
  host.Exchange(set, &defaults, ModeWriteTemplate);
}

void PoolMemberList(CPropertySetPtr &set, const std::u16string &) {
  WritePoolMemberList(set, ModeWriteTemplate, PoolMembers());
}

struct DefaultObjectRow {
  uint32_t type;
  Builder build;
};

// Object types of Sett_GetDefault, in the order they were added.
const DefaultObjectRow kDefaultObjects[] = {
    {1, Template<CTerminalServersInfo>},
    {15, Template<CVDIPool>},
    {19, Template<CRDPServersGroup>},
    {20, Template<CNonPublishedDesktopFilters>},
    {22, Template<CLoadBalancerSettings>},
    {23, Template<CConnectionSettings>},
    {30, Template<CClientRuleDetails>},
    {38, Template<CPubDefaultsSettings>},
    {37, Template<CWindowsDeviceCommonSettings>},
    {24, Template<CUniversalScanningSettings>},
    {25, Template<CUniversalPrintingSettings>},
    {26, Template<CSystemSettings>},
    {29, Template<CReportingSettings>},
    {33, Template<CAdminSettings>},
    {2, VdiHost},
    {5, Template<CQzTemplateInfo>},
    {16, Template<CPersistentGuestInfo>},
    {28, Template<CVDISettings>},
    {3, Template<CGatewayInfo>},
    {4, Template<CPCInfo>},
    {7, Template<CBackupCtrlInfo>},
    {9, Template<CSiteInfo>},
    {10, Template<CSettingsVersionInfo>},
    {39, Template<CHTML5UISettings>},
    {40, Template<CHALBSettings>},
    {kElementUInt32, GenericValue<kElementUInt32>},
    {kElementInt, GenericValue<kElementInt>},
    {kElementString, GenericValue<kElementString>},
    {kElementSchedulerEntry, SchedulerEntry},
    {kElementGuest, Guest},
    {kElementPoolMemberList, PoolMemberList},
    {kElementMemberAllGuestsInHost, Template<CMemberAllGuestsInHost>},
    {kElementMemberAllGuestsInFarm, Template<CMemberAllGuestsInFarm>},
    {kElementMemberGuest, Template<CMemberGuest>},
    {kElementMemberNativePool, Template<CMemberNativePool>},
    {kElementMemberPool, Template<CMemberPool>},
    {kElementMemberTemplate, Template<CMemberTemplate>},
};

}  // namespace

bool BuildDefaultObject(uint32_t type, const std::u16string &name, CPropertySetPtr &set) {
  for (const DefaultObjectRow &row : kDefaultObjects) {
    if (row.type != type) continue;
    PropertySets::EnsureSet(set);
    row.build(set, name);
    return true;
  }
  return false;
}

}  // namespace qz::model
