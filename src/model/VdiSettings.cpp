/*
 * Reads and writes the VDI settings objects against property sets, each Exchange method branching
 * on whether the mode reads or writes. A process-wide atomic counter numbers sysprep product keys.
 * Constructing CVDISettings resets the counter, its Exchange loads it from "LicKeyIndex" or stores
 * it there, and each key read without an ID takes the next value. Keys read before the farm
 * settings are therefore numbered from whatever value the counter held then.
 */
#include "model/VdiSettings.h"

#include <atomic>

#include "model/Aes.h"
#include "model/NumberedList.h"
#include "model/PasswordCipher.h"

namespace qz::model {

using PropertySets::CPropertySet;

namespace {

std::atomic<uint32_t> g_sysPrepKeyCounter{0};

// An unsigned value as it is, a number text converted; a signed value or
// anything else leaves the output alone.
void ReadUnsignedOrText(const CPropertySetPtr &set, const char *key, uint32_t &out) {
  if (!set || set->GetType(key) == PropertySets::PS_TYPE_INT32) return;
  // The text fallback runs only when GetUInt32 fails. When both fail, out keeps the caller's
  // value, which is why callers set it to 0 first.
  if (!set->GetUInt32(key, out)) GetUInt32FromText(set, key, out);
}

}  // namespace

uint32_t SysPrepKeyCounter() { return g_sysPrepKeyCounter.load(); }
void SetSysPrepKeyCounter(uint32_t value) { g_sysPrepKeyCounter.store(value); }
// fetch_add returns the old value, so adding 1 gives the stored one. From a counter of 4 the call
// stores 5 and returns 5, and the first ID after a reset is 1.
uint32_t NextSysPrepKeyId() { return g_sysPrepKeyCounter.fetch_add(1) + 1; }

CVDISettings::CVDISettings() { SetSysPrepKeyCounter(0); }

bool CVDISettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // The defaults given here match the members' initializers in the header, so an absent value
  // reads back as a freshly built object holds it.
  ExchangeUInt32(set, mode, "PersTime", m_persTime, 86400);
  ExchangeUInt32(set, mode, "RepPG", m_repPG, 1);
  if (IsReading(mode)) {
    // A signed value leaves the counter alone; anything unusable gives 0.
    if (!set || set->GetType("LicKeyIndex") != PropertySets::PS_TYPE_INT32) {
      // Starting from 0 makes an absent or unreadable index reset the counter. With no
      // "LicKeyIndex" the counter becomes 0, and the next key read without an ID gets 1.
      uint32_t counter = 0;
      ReadUnsignedOrText(set, "LicKeyIndex", counter);
      SetSysPrepKeyCounter(counter);
    }
  } else {
    const uint32_t counter = SysPrepKeyCounter();
    // Outside the write-everything modes a zero counter is left out, since reading an absent index
    // gives 0 anyway.
    if (WritesEverything(mode) || counter != 0)
      PropertySets::SetUInt32(set, "LicKeyIndex", counter);
  }
  ExchangeUInt32(set, mode, "MxGsts", m_maxGuests, 1000);
  ExchangeUInt32(set, mode, "SvrTmplts", m_serverTemplates, 0);
  // Written only as far as it differs from the guest defaults, in every mode.
  ExchangeBlockOrDefaults(set, IsReading(mode) ? ModeRead : ModeWriteChanged, "VDIDefaultSettings",
                          m_defaultGuestSettings);
  return true;
}

bool CVDIHostInfo::Exchange(CPropertySetPtr &set, const CDefaultGuestSettings *defaults,
                            ExchangeMode mode) {
  ExchangeServer(set, mode, "HostName");
  ExchangeRDPSettings(m_rdp, set, mode, m_name, nullptr);
  ExchangeUInt32(set, mode, "MaxRunningGuests", m_maxRunningGuests, 25);
  ExchangeUInt32(set, mode, "UseAllGuest", m_useAllGuest, 0);
  ExchangeUInt32(set, mode, "VBoxWarn", m_vboxWarn, 1);
  ExchangeUInt32(set, mode, "HostOS", m_hostOs, 1);
  ExchangeUInt32(set, mode, "HostPort", m_hostPort, 0);
  ExchangeUInt32(set, mode, "Type", m_type, 0x000F0005);
  ExchangeString(set, mode, "VDIUserName", m_vdiUserName, u"");
  ExchangeString(set, mode, "ProxiedHost", m_proxiedHost, u"");
  ExchangeUInt32(set, mode, "ProxiedHostPort", m_proxiedHostPort, 0);
  // Runs only on read, after "ProxiedHost" was read, so an empty stored value also becomes m_name.
  // Writing stores whatever the member then holds.
  if (IsReading(mode) && m_proxiedHost.empty()) m_proxiedHost = m_name;
  if (IsReading(mode))
    ReadAesPassword(set, m_vdiPassword, "VDIPassword", "VDIPWBuffSize", true);
  else
    WriteAesPassword(set, mode, m_vdiPassword, "VDIPassword", "VDIPWBuffSize");

  // Without defaults the guest list is neither read nor written, and m_guests is left as it was.
  if (!defaults) return true;
  static const NumberedListFormat kGuests{"GuestSettings",
                                          "Guest",
                                          ListReading::UntilFirstGap,
                                          EmptyElements::SkippedKeepingNumber,
                                          DescriptorPlace::ReplacesList,
                                          kElementGuest,
                                          false};
  if (IsReading(mode)) {
    // Reading appends to m_guests without clearing it, building each guest from its element and
    // the shared defaults, so a host read twice holds both lists.
    ReadNumberedList(set, kGuests,
                     [&](CPropertySetPtr &element) { m_guests.emplace_back(element, *defaults); });
    return true;
  }
  WriteNumberedList(set, mode, kGuests, m_guests.size(), [&](size_t i, CPropertySetPtr &element) {
    m_guests[i].Exchange(element, mode);
  });
  return true;
}

bool CSysPrepLicKey::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) {
    // Reset first because ReadUnsignedOrText leaves its output alone on an absent or signed value.
    // Without this, a reused object would keep its old ID and Max.
    id = 0;
    max = 0;
    ReadUnsignedOrText(set, "ID", id);
    if (!PropertySets::GetText(set, "Key", key)) key.clear();
    ReadUnsignedOrText(set, "Max", max);
    // An ID of 0, stored or absent, takes the next counter value. With the counter at 7, this key
    // gets 8 and the counter becomes 8.
    if (id == 0) id = NextSysPrepKeyId();
    return true;
  }
  // Every key is written whatever the mode: an element is never partial.
  PropertySets::SetUInt32(set, "ID", id);
  PropertySets::SetWString(set, "Key", key);
  PropertySets::SetUInt32(set, "Max", max);
  return true;
}

bool CSysPrepSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "UnattendJoin", m_unattendJoin, 1);
  ExchangeString(set, mode, "ComputerName", m_computerName, u"");
  ExchangeString(set, mode, "Owner", m_owner, u"");
  ExchangeString(set, mode, "Org", m_org, u"");
  ExchangeString(set, mode, "DomOrWkgrp", m_domOrWorkgroup, u"");
  ExchangeString(set, mode, "DomAdminUser", m_domAdminUser, u"");
  if (IsReading(mode)) {
    ReadPassword(set, m_domPassword, u"Dom");
    ReadPassword(set, m_adminPassword, u"Admin");
  } else {
    WritePassword(set, m_domPassword, u"Dom");
    WritePassword(set, m_adminPassword, u"Admin");
  }

  static const NumberedListFormat kLicKeys{"LicKeys", "item_", ListReading::AllInNameOrder,
                                           EmptyElements::Kept};
  ExchangeNumberedList(set, mode, kLicKeys, m_licKeys);
  return true;
}

bool CQzTemplateInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeServer(set, mode, "Name");
  ExchangeString(set, mode, "ProvID", m_provId, u"");
  ExchangeUInt32(set, mode, "HstID", m_hostId, 0);
  ExchangeString(set, mode, "SbFldrName", m_subFolderName, u"");
  ExchangeString(set, mode, "FldrName", m_folderName, u"");
  ExchangeString(set, mode, "FldrID", m_folderId, u"");
  ExchangeString(set, mode, "PoolName", m_poolName, u"");
  ExchangeString(set, mode, "PoolID", m_poolId, u"");
  ExchangeString(set, mode, "PHostName", m_pHostName, u"");
  ExchangeString(set, mode, "PHostID", m_pHostId, u"");
  ExchangeUInt32(set, mode, "MaxGsts", m_maxGuests, 20);
  ExchangeUInt32(set, mode, "MaxPreGsts", m_maxPreGuests, 3);
  ExchangeString(set, mode, "GstName", m_guestName, u"");
  ExchangeUInt32(set, mode, "OSMajVer", m_osMajorVersion, 0);
  ExchangeUInt32(set, mode, "x64", m_x64, 1);
  ExchangeUInt32(set, mode, "Dur", m_duration, 604800);
  ExchangeUInt32(set, mode, "DelGsts", m_deleteGuests, 0);
  ExchangeUInt32(set, mode, "UniqKey", m_uniqueKey, 0);
  ExchangeUInt32(set, mode, "MrkdForDel", m_markedForDeletion, 0);
  ExchangeUInt32(set, mode, "DelAllGsts", m_deleteAllGuests, 0);
  // The sysprep block gets the caller's mode unchanged, unlike the default guest settings in
  // CVDISettings, which are always written changed-only.
  ExchangeBlockOrDefaults(set, mode, "SysPrep", m_sysPrep);
  return true;
}

bool CPersistentGuestInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // Unlike CSysPrepLicKey, an ID of 0 is kept as read, not numbered from the counter.
  ExchangeUInt32(set, mode, "ObjID", objId, 0);
  ExchangeUInt32(set, mode, "PrstID", persistentId, 0);
  ExchangeUInt32(set, mode, "HstID", hostId, 0);
  ExchangeUInt32(set, mode, "ID", id, 0);
  ExchangeUInt32(set, mode, "Del", deleted, 0);
  ExchangeString(set, mode, "PoolID", poolId, u"");
  ExchangeString(set, mode, "PHostID", pHostId, u"");
  ExchangeString(set, mode, "ProvID", provId, u"");
  return true;
}

}  // namespace qz::model
