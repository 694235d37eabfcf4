// Published resources: folders, applications on terminal servers, PC desktops
// and their applications, VDI desktops and their applications. Each owns one
// setting block per site and writes them as "PerSiteSett0001", ...
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Exchange.h"
#include "model/PubSiteBlocks.h"

namespace qz::model {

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

  uint32_t m_repShortcut = 0;
};

class CPubToObject : public CPubObjWithDesktopInfo {};

class CPubApplication : public CPubToObject {
 public:
  uint32_t GetKind() const override { return 2; }
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
  // A block without a default target borrows the first other block's.
  CPPSS_Base *GetSiteBlock(uint32_t site, bool create) override;
  uint32_t *ReplicationFlag(PubPart part) override;
  bool Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set, bool withIcon,
                ExchangeMode mode) override;
  // The publish-to settings of a site's block, created when missing.
  CPublishTypeInfo *GetPublishTypeInfo(uint32_t site);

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

  CDesktopSize m_deskSize;
};

class CPubVDIApp : public CPubVDI {
 public:
  std::unique_ptr<CPPSS_Base> NewSiteBlock(const CPropertySetPtr &set) override;
};

}  // namespace qz::model
