/*
 * Moves server records between fields and property sets under a shared ExchangeMode. When reading,
 * each field takes its key's value, or the given default when the key is absent; when writing, the
 * field is emitted, in some modes only if it differs from the default.
 * CGenericServer::ExchangeServer covers the common fields, the schedule list and the opaque UDI
 * set. Derived servers call it first, then ExchangeRDPSettings, then their own fields.
 * WritePrintingSummary reuses the RDP exchange on a copy to build the reduced view a VDI client
 * receives.
 */
#include "model/Servers.h"

#include "model/NumberedList.h"

namespace qz::model {

using PropertySets::CPropertySet;

namespace {

// Start and End are only ever text; a number of another type reads as 0.
int64_t ReadInt64Text(const CPropertySetPtr &set, const char *key) {
  // A null set, an absent key and a non-text value all give 0; for example, a UINT32 Start of 5
  // still reads as 0.
  if (!set) return 0;
  const PropertySets::CPropertyValue *value = set->Find(key);
  if (!value || (value->Type() != PropertySets::PS_TYPE_WSTRING &&
                 value->Type() != PropertySets::PS_TYPE_WSTRING_PRESERVE))
    return 0;
  return ParseInt64(value->Wide());
}

// Only an integer value counts (low 16 bits); 0 or a value above 2 means 1.
void ExchangeShellVersion(CPropertySetPtr &set, ExchangeMode mode, uint16_t &field) {
  constexpr uint16_t kDefault = 2;
  // Reading starts at 2, takes the low 16 bits of an integer value, then clamps. For example,
  // 0x10002 reads as 2, while 0 or 3 reads as 1. A text value is ignored, leaving 2.
  if (IsReading(mode)) {
    field = kDefault;
    if (set) {
      const PropertySets::CPropertyValue *value = set->Find("ShellVersion");
      if (value && (value->Type() == PropertySets::PS_TYPE_UINT32 ||
                    value->Type() == PropertySets::PS_TYPE_INT32))
        field = static_cast<uint16_t>(value->Integer() & 0xFFFF);
    }
    if (field == 0 || field > 2) field = 1;
    return;
  }
  // Written in modes that write everything, or whenever the value is not 2.
  if (WritesEverything(mode) || field != kDefault)
    PropertySets::SetUInt32(set, "ShellVersion", field);
}

}  // namespace

bool CSchedulerEntry::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) {
    start = ReadInt64Text(set, "Start");
    end = ReadInt64Text(set, "End");
    ExchangeUInt32NoDefault(set, mode, "Rep", rep);
    return true;
  }
  // Writing emits all three keys in every write mode, even when they are zero.
  SetInt64Text(set, "Start", start);
  SetInt64Text(set, "End", end);
  PropertySets::SetUInt32(set, "Rep", rep);
  return true;
}

bool CGenericServer::ExchangeServer(CPropertySetPtr &set, ExchangeMode mode, const char *nameKey) {
  ExchangeString(set, mode, nameKey, m_name, u"");
  ExchangeUInt32(set, mode, "Enabled", m_enabled, 1);
  ExchangeUInt32(set, mode, "Debug", m_debug, 0);
  ExchangeString(set, mode, "Desc", m_desc, u"");
  ExchangeUInt32(set, mode, "SiteID", m_siteId, 0);
  ExchangeUInt32(set, mode, "VerAgent", m_verAgent, 1);
  ExchangeUInt32(set, mode, "UseDefSchedSett", m_useDefSchedSett, 1);
  ExchangeUInt32(set, mode, "UseDefAgentSett", m_useDefAgentSett, 1);
  ExchangeUInt32(set, mode, "OnSchedDis", m_onSchedDis, 0);
  ExchangeSchedList(set, mode);
  ExchangeUdi(set, mode);
  return true;
}

// "SchedList" = {"Sched0001" = entry, ...}; reading stops at the first gap.
void CGenericServer::ExchangeSchedList(CPropertySetPtr &set, ExchangeMode mode) {
  // UntilFirstGap means that with Sched0001 and Sched0003 present, only the first entry is read.
  static const NumberedListFormat kFormat{"SchedList",
                                          "Sched",
                                          ListReading::UntilFirstGap,
                                          EmptyElements::SkippedKeepingNumber,
                                          DescriptorPlace::ReplacesList,
                                          kElementSchedulerEntry};
  ExchangeNumberedList(set, mode, kFormat, m_schedList);
}

void CGenericServer::ExchangeUdi(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) {
    CPropertySetPtr udi;
    // When the set or its UDI key is missing, m_udi keeps whatever it held before.
    if (set && set->GetPropertySet("UDI", udi)) m_udi = udi;
    return;
  }
  // A null or empty UDI is not written in any write mode.
  if (m_udi && !m_udi->Empty()) {
    PropertySets::EnsureSet(set);
    set->SetPropertySet("UDI", m_udi);
  }
}

bool ExchangeRDPSettings(RDPSettings &rdp, CPropertySetPtr &set, ExchangeMode mode,
                         const std::u16string &serverName, const char *portKey) {
  // The default for Direct is the caller's serverName, so the name must already be exchanged;
  // derived Exchange methods call ExchangeServer first for this reason.
  ExchangeString(set, mode, "Direct", rdp.direct, serverName);
  if (portKey) ExchangeUInt32(set, mode, portKey, rdp.port, 3389);
  // One pass is enough: exchanging this run a second time changes nothing.
  ExchangeUInt32(set, mode, "PrintingEnabled", rdp.printingEnabled, 1);
  ExchangeUInt32(set, mode, "URLREdirEnabled", rdp.urlRedirEnabled, 1);
  ExchangeUInt32(set, mode, "AllowClientCmd", rdp.allowClientCmd, 1);
  ExchangeUInt32(set, mode, "UseRemoteApps", rdp.useRemoteApps, 0);
  ExchangeUInt32(set, mode, "AppMonitor", rdp.appMonitor, 1);
  ExchangeUInt32(set, mode, "WiaEnabled", rdp.wiaEnabled, 0);
  ExchangeUInt32(set, mode, "ScanningEnabled", rdp.scanningEnabled, 1);
  ExchangeUInt32(set, mode, "RemSessionNumber", rdp.remSessionNumber, 0);
  ExchangeUInt32(set, mode, "RemClientName", rdp.remClientName, 0);
  ExchangeUInt32(set, mode, "PrnNameFma", rdp.prnNameFma, 0);
  ExchangeUInt32(set, mode, "SessionTimeout", rdp.sessionTimeout, 25);
  ExchangeUInt32(set, mode, "SessionLogoffTimeout", rdp.sessionLogoffTimeout, 1);
  ExchangeShellVersion(set, mode, rdp.shellVersion);  // default 2
  ExchangeUInt32(set, mode, "PrinterDriverAllowMode", rdp.printerDriverAllowMode, 0);
  ExchangeUInt32(set, mode, "UseDefPrintSett", rdp.useDefPrintSett, 1);
  return true;
}

void WritePrintingSummary(const RDPSettings &rdp, CPropertySetPtr &set,
                          const std::u16string &serverName) {
  // Works on a copy because ExchangeRDPSettings takes a non-const record. A null portKey keeps the
  // port out of the summary.
  RDPSettings copy = rdp;
  ExchangeRDPSettings(copy, set, ModeWriteChanged, serverName, nullptr);
  // These overwrite keys the changed-only pass may have written. A printingEnabled of 0 is sent as
  // 2; a nonzero value keeps whatever the pass wrote.
  if (!rdp.printingEnabled) PropertySets::SetUInt32(set, "PrintingEnabled", 2);
  if (!rdp.scanningEnabled) PropertySets::SetUInt32(set, "ScanningEnabled", 2);
  // WiaEnabled is always written: 1 for any nonzero value, 2 for 0.
  PropertySets::SetUInt32(set, "WiaEnabled", rdp.wiaEnabled ? 1 : 2);
}

bool CTerminalServersInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // The name comes first because m_name is the default for Direct in the RDP exchange.
  ExchangeServer(set, mode, "Name");
  ExchangeRDPSettings(m_rdp, set, mode, m_name, "PortRDP");
  ExchangeUInt32(set, mode, "MaxSessions", m_maxSessions, 1000);
  return true;
}

}  // namespace qz::model
