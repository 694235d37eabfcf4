// The VDI side of the farm: farm-wide VDI options, VDI hosts with their
// guests, templates with their guest preparation (sysprep) and product keys,
// and persistent-guest records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Exchange.h"
#include "model/GuestSettings.h"
#include "model/Servers.h"

namespace qz::model {

// The sysprep key counter: the last product key identifier handed out in this
// process. Shared by every object; each operation is atomic.
uint32_t SysPrepKeyCounter();
void SetSysPrepKeyCounter(uint32_t value);
// Increments the counter and returns the new value.
uint32_t NextSysPrepKeyId();

class CVDISettings {
 public:
  // Resets the process-wide sysprep key counter to 0.
  CVDISettings();
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_persTime = 86400;  // one day
  uint32_t m_repPG = 1;
  uint32_t m_maxGuests = 1000;
  uint32_t m_serverTemplates = 0;
  CDefaultGuestSettings m_defaultGuestSettings;
};

class CVDIHostInfo : public CRDPServer {
 public:
  // defaults: what every guest read from the set falls back to (it must
  // outlive the guests); null leaves the guest list out entirely.
  bool Exchange(CPropertySetPtr &set, const CDefaultGuestSettings *defaults, ExchangeMode mode);

  uint32_t m_maxRunningGuests = 25;
  uint32_t m_useAllGuest = 0;
  uint32_t m_vboxWarn = 1;
  uint32_t m_hostOs = 1;
  uint32_t m_hostPort = 0;
  uint32_t m_type = 0;  // an absent value reads as 0x000F0005
  std::u16string m_vdiUserName;
  std::u16string m_proxiedHost;  // an absent value reads as the host name
  uint32_t m_proxiedHostPort = 0;
  std::u16string m_vdiPassword;
  std::vector<CGuestSettings> m_guests;
};

// One Windows product key handed to prepared guests.
struct CSysPrepLicKey {
  uint32_t id = 0;  // 0 when read takes the next counter value
  std::u16string key;
  uint32_t max = 0;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

class CSysPrepSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_unattendJoin = 1;
  std::u16string m_computerName;
  std::u16string m_owner;
  std::u16string m_org;
  std::u16string m_domOrWorkgroup;
  std::u16string m_domAdminUser;
  std::u16string m_domPassword;
  std::u16string m_adminPassword;
  std::vector<CSysPrepLicKey> m_licKeys;
};

class CQzTemplateInfo : public CGenericServer {
 public:
  CQzTemplateInfo() { m_enabled = 1; }
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_provId;
  uint32_t m_hostId = 0;
  std::u16string m_subFolderName;
  std::u16string m_folderName;
  std::u16string m_folderId;
  std::u16string m_poolName;
  std::u16string m_poolId;
  std::u16string m_pHostName;
  std::u16string m_pHostId;
  uint32_t m_maxGuests = 20;
  uint32_t m_maxPreGuests = 3;
  std::u16string m_guestName;
  uint32_t m_osMajorVersion = 0;
  uint32_t m_x64 = 1;
  uint32_t m_duration = 604800;  // seven days
  uint32_t m_deleteGuests = 0;
  uint32_t m_uniqueKey = 0;
  uint32_t m_markedForDeletion = 0;
  uint32_t m_deleteAllGuests = 0;
  CSysPrepSettings m_sysPrep;
};

struct CPersistentGuestInfo {
  uint32_t objId = 0;
  uint32_t persistentId = 0;
  uint32_t hostId = 0;
  uint32_t id = 0;
  uint32_t deleted = 0;
  std::u16string poolId;
  std::u16string pHostId;
  std::u16string provId;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

}  // namespace qz::model
