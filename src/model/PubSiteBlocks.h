// Per-site setting blocks of published resources and the setting objects
// they are built from. A block belongs to one published object and one site;
// parts that the owner marks as replicated are carried by site 0's block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ClientRules.h"
#include "model/Exchange.h"
#include "model/PublishTypeInfo.h"

namespace qz::model {

class CPubObject;

// The parts of a block that the owner may mark as replicated.
enum class PubPart {
  Shortcuts,     // "RepShortcut"
  Display,       // "RepDisplay"
  Extensions,    // "RepExtensions"
  Licensing,     // "RepLicensing"
  UserFilter,    // "RepUserFilter"
  ClientFilter,  // "RepClientFilter"
  IPFilter,      // "RepIPFilter"
  MACFilter,     // "RepMACFilter"
};

// ---- setting objects ----------------------------------------------------------

struct CPubShortcutsObject {
  uint32_t desktopShrt = 0;
  uint32_t startShrt = 1;
  uint32_t startUpShrt = 0;
  std::u16string startPath;  // the built-in menu path, see the constructor
  uint32_t repShortcut = 0;
  uint32_t inheritShortcuts = 1;

  CPubShortcutsObject();
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

struct CPubDisplayObject {
  uint32_t repDisplay = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t depth = 5;
  uint32_t waitForPrinters = 0;
  uint32_t waitForPrintersTimeout = 20;
  uint32_t inheritDisplay = 1;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

struct CPubLicensingObject {
  uint32_t repLicensing = 0;
  uint32_t noShare = 0;
  uint32_t oneInstPerUrs = 0;
  uint32_t licenseLimit = 0;
  uint32_t limitNotify = 0;
  uint32_t inheritLicening = 1;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

// "UseAvailableArea", "Height", "Width" in place; reading drops a height above
// 2048 and a width above 4096 to 0.
struct CDesktopSize {
  uint32_t useAvailableArea = 0;
  uint32_t height = 0;
  uint32_t width = 0;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

struct CServerAppAttributes {
  uint32_t serverId = 0;
  std::u16string target;
  std::u16string sartin;
  std::u16string parameters;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

// Entries of the filter lists.
struct CClientFilterEntry {
  std::u16string name;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};
struct CIPv4Range {
  uint32_t from = 0;  // a bound absent on reading stays 0
  uint32_t to = 0;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};
struct CIPv6Range {
  std::u16string from;
  std::u16string to;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};
// One text under its own key: "Flt_MAC" or "Flt_GW".
template <const char *kKey>
struct CTextFilterEntry {
  std::u16string text;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};
extern const char kMacFilterKey[];
extern const char kGatewayFilterKey[];
using CMACFilterEntry = CTextFilterEntry<kMacFilterKey>;
using CGatewayFilterEntry = CTextFilterEntry<kGatewayFilterKey>;

// The IPv4 and IPv6 range lists under a key the caller names.
bool ExchangeIPv4RangeList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                           std::vector<CIPv4Range> &list);
bool ExchangeIPv6RangeList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                           std::vector<CIPv6Range> &list);

struct CFiltering {
  uint32_t fltUser = 0;
  uint32_t ldap = 2;
  uint32_t objTypeSelection = 0;
  std::vector<CUserFilterEntry> users;
  uint32_t fltClient = 0;
  std::vector<CClientFilterEntry> clients;
  uint32_t fltIP = 0;
  std::vector<CIPv4Range> ip;
  std::vector<CIPv6Range> ipv6;
  uint32_t fltMAC = 0;
  std::vector<CMACFilterEntry> macs;
  uint32_t fltGW = 0;
  std::vector<CGatewayFilterEntry> gateways;

  // Each part empties its lists before a read.
  void ExchangeUserPart(CPropertySetPtr &set, ExchangeMode mode);
  void ExchangeClientPart(CPropertySetPtr &set, ExchangeMode mode);
  void ExchangeIPPart(CPropertySetPtr &set, ExchangeMode mode);
  void ExchangeMACPart(CPropertySetPtr &set, ExchangeMode mode);
  // Never replicated; its list is not emptied before a read.
  void ExchangeGatewayPart(CPropertySetPtr &set, ExchangeMode mode);
};

struct CSelectedVDIGuest {
  uint32_t hostId = 0;
  std::u16string guestId;
  std::u16string guestName;
  std::u16string hostName;
  uint32_t typ = 0;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

// Settings of an application inside a PC or VDI desktop.
struct CPubDesktopAppSettings {
  std::u16string target;
  std::u16string sartin;
  std::u16string parameters;
  uint32_t winType = 0;
  uint32_t enableExt = 0;
  CCheckedStringArray ext;  // not emptied before a read

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

// ---- blocks -------------------------------------------------------------------

class CPPSS_Base {
 public:
  // Construction values only; NewBlock also reads the block. owner may be null.
  explicit CPPSS_Base(CPubObject *owner) : m_owner(owner) {}
  CPPSS_Base(const CPPSS_Base &) = delete;
  CPPSS_Base &operator=(const CPPSS_Base &) = delete;
  virtual ~CPPSS_Base() = default;

  virtual bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
  // One replicable part alone; false when this block has no such part.
  virtual bool ExchangePart(PubPart part, CPropertySetPtr &set, ExchangeMode mode);
  // The same, deciding first whether this block carries the part.
  bool ExchangePartByRule(PubPart part, CPropertySetPtr &set, ExchangeMode mode);

  CPubObject *Owner() const { return m_owner; }

  uint32_t m_enabled = 1;
  uint32_t m_siteId = 0;
  CFiltering m_filters;

 private:
  CPubObject *m_owner;
};

class CPPSS_Shortcuts : public CPPSS_Base {
 public:
  using CPPSS_Base::CPPSS_Base;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;
  bool ExchangePart(PubPart part, CPropertySetPtr &set, ExchangeMode mode) override;

  CPubShortcutsObject m_shortcuts;
};

class CPPSS_TS_Base : public CPPSS_Shortcuts {
 public:
  using CPPSS_Shortcuts::CPPSS_Shortcuts;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;

  CPublishTypeInfo m_publishTo;
};

class CPPSS_TS_App : public CPPSS_TS_Base {
 public:
  using CPPSS_TS_Base::CPPSS_TS_Base;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;
  bool ExchangePart(PubPart part, CPropertySetPtr &set, ExchangeMode mode) override;

  CPubDisplayObject m_display;
  CPubLicensingObject m_licensing;
  uint32_t m_enableExt = 0;
  CCheckedStringArray m_ext;
  // Written first in "SrvAtt"; the overrides follow it.
  CServerAppAttributes m_defaultAttributes;
  std::vector<CServerAppAttributes> m_serverOverrides;
};

class CPPSS_PC_Desktop : public CPPSS_Shortcuts {
 public:
  using CPPSS_Shortcuts::CPPSS_Shortcuts;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;

  CDesktopSize m_deskSize;
  uint32_t m_pcId = 0;
};

class CPPSS_PC_DesktopApp : public CPPSS_PC_Desktop {
 public:
  using CPPSS_PC_Desktop::CPPSS_PC_Desktop;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;

  CPubDesktopAppSettings m_app;
};

class CPPSS_VDI_Desktop : public CPPSS_Shortcuts {
 public:
  using CPPSS_Shortcuts::CPPSS_Shortcuts;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;

  uint32_t m_guestOS = 0;
  uint32_t m_matchingMode = 0;  // 1: guests of list 0; 3: guests of list 1
  uint32_t m_nameRule = 0;
  uint32_t m_poolId = 0xFFFFFFFF;  // no pool
  uint32_t m_prsistnt = 1;
  std::vector<CSelectedVDIGuest> m_guestsList0;  // "Typ" 0
  std::vector<CSelectedVDIGuest> m_guestsList1;  // "Typ" 1
};

class CPPSS_VDI_DesktopApp : public CPPSS_VDI_Desktop {
 public:
  using CPPSS_VDI_Desktop::CPPSS_VDI_Desktop;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;

  CPubDesktopAppSettings m_app;
};

// A block of this class for owner, read from set (absent or empty: the defaults).
template <class Block>
std::unique_ptr<Block> NewBlock(CPubObject *owner, CPropertySetPtr set) {
  auto block = std::make_unique<Block>(owner);
  block->Exchange(set, ModeRead);
  return block;
}

}  // namespace qz::model
