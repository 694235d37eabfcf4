// Published resources: folders, applications on terminal servers, PC desktops
// and their applications, VDI desktops and their applications. Each owns one
// setting block per site and writes them as "PerSiteSett0001", ...
//
// What clients are told (client views, launch infos) is written in
// PubClientView.cpp and PubVdiClientInfo.cpp; the reference tests are in
// PubReferences.cpp. They report through their results and throw nothing
// (memory exhaustion aside).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/Exchange.h"
#include "model/PubSiteBlocks.h"

namespace qz::model {

class CPubDefaultsSettings;
class CRDPServer;

class CPubObject {
 public:
  CPubObject() = default;
  CPubObject(const CPubObject &) = delete;  // blocks point back at their owner
  CPubObject &operator=(const CPubObject &) = delete;
  virtual ~CPubObject() = default;

  virtual void SetPubType(uint32_t type) { m_type = type; }
  virtual uint32_t GetPubType() const { return m_type; }
  // 1 folder, 2 application, 3 desktop of any kind.
  virtual uint32_t GetKind() const = 0;

  virtual void RemoveAllSiteBlocks() { m_blocks.clear(); }
  virtual void RemoveSiteBlock(uint32_t site) { m_blocks.erase(site); }
  // This kind's block, read from set.
  virtual std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) = 0;
  // With create, a missing block is made from an empty set.
  virtual CPPSS_Base *GetSiteBlock(uint32_t site, bool create);
  const std::map<uint32_t, std::unique_ptr<CPPSS_Base>> &SiteBlocks() const { return m_blocks; }

  // The owner's flag of a replicable part; null when this kind has none.
  virtual uint32_t *ReplicationFlag(PubPart part);

  // referenceSet is consulted when parts are replicated; callers here pass an
  // empty handle. withIcon moves "Icon" and "IconSize" as well.
  virtual bool Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set, bool withIcon,
                        ExchangeMode mode);

  // What a client is shown of the object for the current site: "ID", "Name",
  // "Type" (the kind), "Description" and what the kind adds. False, with set
  // untouched, when the current site has no block or its block is disabled.
  // defaults may be null; inherited values then come from the block itself.
  virtual bool WriteClientView(CPropertySetPtr &set, const CPubDefaultsSettings *defaults);

  // Reference tests: true when the object refers to the item in the block of
  // site. text may be null; on a hit it receives (applications) or gains
  // (desktops) a line naming the object. Kinds without such references answer false.
  virtual bool UsesGroup(uint32_t groupId, uint32_t site, std::u16string *text);
  virtual bool UsesServer(uint32_t id, uint32_t site, std::u16string *text);
  virtual bool UsesPool(uint32_t poolId, uint32_t site, std::u16string *text);
  // Guest ids compare without regard to ASCII letter case.
  virtual bool UsesGuestInList1(std::u16string_view guestId, uint32_t hostId, uint32_t site,
                                std::u16string *text);
  virtual bool UsesGuestInList0(std::u16string_view guestId, uint32_t hostId, uint32_t site,
                                std::u16string *text);

  int32_t m_id = -1;  // not exchanged
  std::u16string m_name;
  std::u16string m_description;
  std::u16string m_iconModule;
  std::vector<uint8_t> m_icon;
  uint32_t m_iconSize = 0;
  std::vector<uint32_t> m_sites;
  uint32_t m_repUserFilter = 0;
  uint32_t m_repClientFilter = 0;
  uint32_t m_repIPFilter = 0;
  uint32_t m_repMACFilter = 0;

 protected:
  // Brings the current site's part up to date from the site that carries it.
  void ReplicatePart(const CPropertySetPtr &referenceSet, PubPart part);

 private:
  void ExchangeSiteBlocks(CPropertySetPtr &set, ExchangeMode mode);
  void ReadSiteBlocks(const CPropertySetPtr &set);
  void ExchangeIcon(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_type = 0;  // an absent "Type" reads as 2
  std::map<uint32_t, std::unique_ptr<CPPSS_Base>> m_blocks;
};

class CPubFolder : public CPubObject {
 public:
  uint32_t GetKind() const override { return 1; }
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
};

class CPubObjWithDesktopInfo : public CPubObject {
 public:
  uint32_t *ReplicationFlag(PubPart part) override;
  bool Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set, bool withIcon,
                ExchangeMode mode) override;
  // Adds the shortcut settings and the launch info of a client view.
  bool WriteClientView(CPropertySetPtr &set, const CPubDefaultsSettings *defaults) override;
  // What a client needs to start the resource. forClientView is set when the
  // client view asks: desktops then give their size, applications nothing.
  // defaults may be null.
  virtual void WriteLaunchInfo(CPropertySetPtr &set, bool forClientView,
                               const CPubDefaultsSettings *defaults) = 0;

  uint32_t m_repShortcut = 0;
};

class CPubToObject : public CPubObjWithDesktopInfo {
 public:
  // The publish-to settings of a site's block, created when missing; owned by
  // the object and valid while that block lives.
  virtual CPublishTypeInfo *GetPublishTypeInfo(uint32_t site) = 0;
};

class CPubApplication : public CPubToObject {
 public:
  uint32_t GetKind() const override { return 2; }
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
  // A block without a default target borrows the first other block's.
  CPPSS_Base *GetSiteBlock(uint32_t site, bool create) override;
  uint32_t *ReplicationFlag(PubPart part) override;
  bool Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set, bool withIcon,
                ExchangeMode mode) override;
  CPublishTypeInfo *GetPublishTypeInfo(uint32_t site) override;
  // Adds the checked file extensions when they are enabled.
  bool WriteClientView(CPropertySetPtr &set, const CPubDefaultsSettings *defaults) override;
  // "Gen" with the display and sharing values the client starts with.
  void WriteLaunchInfo(CPropertySetPtr &set, bool forClientView,
                       const CPubDefaultsSettings *defaults) override;
  bool UsesGroup(uint32_t groupId, uint32_t site, std::u16string *text) override;
  bool UsesServer(uint32_t id, uint32_t site, std::u16string *text) override;

  std::u16string m_customFilter;
  uint32_t m_winType = 0;
  uint32_t m_repDisplay = 0;
  uint32_t m_repExtensions = 0;
  uint32_t m_repLicensing = 0;
};

class CPCDesktop : public CPubObjWithDesktopInfo {
 public:
  uint32_t GetKind() const override { return 3; }
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
  // "DeskSize" of the current site's block (made when missing).
  void WriteLaunchInfo(CPropertySetPtr &set, bool forClientView,
                       const CPubDefaultsSettings *defaults) override;
  // id is a PC's; the site's block is made when missing.
  bool UsesServer(uint32_t id, uint32_t site, std::u16string *text) override;
};

class CPCDesktopApp : public CPCDesktop {
 public:
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
};

class CPubVDI : public CPubObjWithDesktopInfo {
 public:
  uint32_t GetKind() const override { return 3; }
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
  bool Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set, bool withIcon,
                ExchangeMode mode) override;
  // "DeskSize" of the object's own desktop size.
  void WriteLaunchInfo(CPropertySetPtr &set, bool forClientView,
                       const CPubDefaultsSettings *defaults) override;
  // id is a VDI host's; the site's block is made when missing.
  bool UsesServer(uint32_t id, uint32_t site, std::u16string *text) override;
  bool UsesPool(uint32_t poolId, uint32_t site, std::u16string *text) override;
  bool UsesGuestInList1(std::u16string_view guestId, uint32_t hostId, uint32_t site,
                        std::u16string *text) override;
  bool UsesGuestInList0(std::u16string_view guestId, uint32_t hostId, uint32_t site,
                        std::u16string *text) override;

  // What a VDI client needs to open the desktop: "DeskSize" (width and height,
  // 16 bits each, when both are non-zero, else the object's own size), "Gen"
  // and "RDP", the printing summary of server with the three rename patterns as
  // base64 XML. server may be null: the summary is then left out. False, with
  // set untouched, when nothing could be written.
  virtual bool WriteVDIClientInfo(const CRDPServer *server, CPropertySetPtr &set, uint32_t width,
                                  uint32_t height, bool persistent,
                                  const std::u16string &upRenamePattern,
                                  const std::u16string &wiaRenamePattern,
                                  const std::u16string &twainRenamePattern);

  CDesktopSize m_deskSize;
};

class CPubVDIApp : public CPubVDI {
 public:
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
  // Adds "DeskApp", the current site's application settings as base64 XML.
  // Needs the server: false, with set untouched, when it is null.
  bool WriteVDIClientInfo(const CRDPServer *server, CPropertySetPtr &set, uint32_t width,
                          uint32_t height, bool persistent, const std::u16string &upRenamePattern,
                          const std::u16string &wiaRenamePattern,
                          const std::u16string &twainRenamePattern) override;
};

}  // namespace qz::model
