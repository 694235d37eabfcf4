/*
 * Published objects keep one setting block per site in a map that is ordered by site id. Exchange
 * moves the object's own keys, and before writing it lets replicated parts flow from site 0 into
 * the current site. It then moves the site blocks as a numbered list. Subclass overrides replicate
 * and exchange their own parts first and then delegate upward, so the base fields and blocks come
 * last. Reading takes the site 0 elements first and then makes sure the current site has a block.
 * CurrentSiteID is the shared state that chooses which block views, replication and reading act
 * on.
 */
#include "model/PubObjects.h"

#include <vector>

#include "model/NumberedList.h"

namespace qz::model {

using PropertySets::CPropertySet;

namespace {

// "PerSiteSett" = {"PerSiteSett0001" = block, ...}: only the blocks that
// wrote something are numbered; the template descriptor sits in the list.
const NumberedListFormat kSiteBlocks{"PerSiteSett",
                                     "PerSiteSett",
                                     ListReading::AllInNameOrder,
                                     EmptyElements::SkippedWithoutNumber,
                                     DescriptorPlace::InsideList,
                                     kElementPerSiteSettings};

// These parts are carried by the block that the replication rule names; the
// filter parts are moved as they are.
bool MovesByRule(PubPart part) {
  // Shortcuts, display, extensions and licensing; the four filter parts go through ExchangePart.
  return part == PubPart::Shortcuts || part == PubPart::Display || part == PubPart::Extensions ||
         part == PubPart::Licensing;
}

void ExchangeBlockPart(CPPSS_Base &block, PubPart part, CPropertySetPtr &set, ExchangeMode mode) {
  // The block decides what "by rule" means; this only routes each part to one of the two calls.
  if (MovesByRule(part))
    block.ExchangePartByRule(part, set, mode);
  else
    block.ExchangePart(part, set, mode);
}

// A block's own site id as stored: only a non-zero unsigned value names a site.
uint32_t StoredSiteId(const CPropertySetPtr &element) {
  // A missing "SiteID", or one of another type, gives 0, so ReadSiteBlocks treats that element as
  // the farm block.
  const PropertySets::CPropertyValue *value = element->Find("SiteID");
  if (!value || value->Type() != PropertySets::PS_TYPE_UINT32) return 0;
  return static_cast<uint32_t>(value->Integer());
}

}  // namespace

// ---- CPubObject ---------------------------------------------------------------

CPPSS_Base *CPubObject::GetSiteBlock(uint32_t site, bool create) {
  // The returned pointer is owned by m_blocks and stays valid until the block is removed from the
  // map.
  auto found = m_blocks.find(site);
  if (found != m_blocks.end()) return found->second.get();
  if (!create) return nullptr;
  // The new block is built from an empty set, so it starts with its own defaults.
  std::unique_ptr<CPPSS_Base> block = NewSiteBlock(CPropertySetPtr());
  CPPSS_Base *raw = block.get();
  m_blocks.emplace(site, std::move(block));
  return raw;
}

uint32_t *CPubObject::ReplicationFlag(PubPart part) {
  // The base knows only the four filter flags; null for any other part makes ReplicatePart do
  // nothing.
  switch (part) {
    case PubPart::UserFilter:
      return &m_repUserFilter;
    case PubPart::ClientFilter:
      return &m_repClientFilter;
    case PubPart::IPFilter:
      return &m_repIPFilter;
    case PubPart::MACFilter:
      return &m_repMACFilter;
    default:
      return nullptr;
  }
}

// With an empty reference set: the current site's part is exported from site
// 0's block when the part is replicated, else from its own block, and read
// back into the current site's block.
void CPubObject::ReplicatePart(const CPropertySetPtr &referenceSet, PubPart part) {
  (void)referenceSet;  // the farm's site list is not available to this library
  const uint32_t *flag = ReplicationFlag(part);
  if (!flag) return;
  // Example: current site 5 with m_repIPFilter 1 copies site 0's IP filter part into site 5's
  // block. With the flag at 0, site 5's part is written and read back into the same block.
  const uint32_t current = CurrentSiteID.load();
  CPropertySetPtr exported = CPropertySet::Create();
  // This may create the site 0 block or the current site's block when either is missing.
  ExchangeBlockPart(*GetSiteBlock(*flag ? 0 : current, true), part, exported, ModeWriteChanged);
  ExchangeBlockPart(*GetSiteBlock(current, true), part, exported, ModeRead);
}

bool CPubObject::Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set, bool withIcon,
                          ExchangeMode mode) {
  ExchangeString(set, mode, "Name", m_name, u"");
  ExchangeUInt32(set, mode, "Type", m_type, 2);
  ExchangeString(set, mode, "Description", m_description, u"");
  ExchangeString(set, mode, "IconModule", m_iconModule, u"");
  // The list is cleared first so that reading does not append to sites from an earlier read.
  if (IsReading(mode)) m_sites.clear();
  ExchangeUInt32Array(set, mode, "Site", m_sites);
  // A stored object with no sites is taken to belong to the current site.
  if (IsReading(mode) && m_sites.empty()) m_sites.push_back(CurrentSiteID.load());
  // Replication runs before the site blocks are written, so the written blocks already carry the
  // copied parts. Reading never replicates.
  if (!IsReading(mode)) {
    ReplicatePart(referenceSet, PubPart::UserFilter);
    ReplicatePart(referenceSet, PubPart::ClientFilter);
    ReplicatePart(referenceSet, PubPart::IPFilter);
    ReplicatePart(referenceSet, PubPart::MACFilter);
  }
  ExchangeUInt32(set, mode, "RepUserFilter", m_repUserFilter, 0);
  ExchangeUInt32(set, mode, "RepClientFilter", m_repClientFilter, 0);
  ExchangeUInt32(set, mode, "RepIPFilter", m_repIPFilter, 0);
  ExchangeUInt32(set, mode, "RepMACFilter", m_repMACFilter, 0);
  // In read mode the replication flags above are already set when the blocks are read.
  ExchangeSiteBlocks(set, mode);
  if (withIcon) ExchangeIcon(set, mode);
  return true;
}

void CPubObject::ExchangeSiteBlocks(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) {
    ReadSiteBlocks(set);
    return;
  }
  // Map order gives the list in ascending site id order.
  std::vector<CPPSS_Base *> blocks;
  for (auto &entry : m_blocks) blocks.push_back(entry.second.get());
  WriteNumberedList(set, mode, kSiteBlocks, blocks.size(), [&](size_t i, CPropertySetPtr &element) {
    blocks[i]->Exchange(element, mode);
  });
}

// Site 0's elements first, so that the other sites' blocks can take their
// replicated parts from it.
void CPubObject::ReadSiteBlocks(const CPropertySetPtr &set) {
  // Site 0 always has a block after a read, even when set has no list.
  if (!GetSiteBlock(0, false)) m_blocks.emplace(0, NewSiteBlock(CPropertySetPtr()));
  CPropertySetPtr lastFarmElement;
  std::vector<CPropertySetPtr> listed;
  if (NumberedListElements(set, kSiteBlocks, listed)) {
    std::vector<std::pair<uint32_t, CPropertySetPtr>> elements;
    for (CPropertySetPtr &element : listed) elements.emplace_back(StoredSiteId(element), element);
    // Several site 0 elements are read in turn into the one farm block; the last one is
    // remembered.
    for (auto &[site, element] : elements) {
      if (site != 0) continue;
      CPPSS_Base *farm = m_blocks[0].get();
      farm->Exchange(element, ModeRead);
      // Reset after each read, because the stored element may carry another id or none.
      farm->m_siteId = 0;
      lastFarmElement = element;
    }
    for (auto &[site, element] : elements) {
      if (site == 0) continue;
      // A block that is already held is read again in place; repeated site ids land in the same
      // block. Blocks for sites that are absent from set are kept.
      if (CPPSS_Base *block = GetSiteBlock(site, false))
        block->Exchange(element, ModeRead);
      else
        m_blocks.emplace(site, NewSiteBlock(element));
    }
  }
  const uint32_t current = CurrentSiteID.load();
  // A missing current site block is seeded from the last farm element, or from an empty set if
  // there was none.
  if (!GetSiteBlock(current, false)) m_blocks.emplace(current, NewSiteBlock(lastFarmElement));
}

void CPubObject::ExchangeIcon(CPropertySetPtr &set, ExchangeMode mode) {
  if (!IsReading(mode)) {
    // Nothing is written when either the bytes or the stated size is missing.
    if (m_icon.empty() || m_iconSize == 0) return;
    PropertySets::EnsureSet(set);
    set->SetBinary("Icon", m_icon.data(), static_cast<uint32_t>(m_icon.size()));
    ExchangeUInt32(set, mode, "IconSize", m_iconSize, 0);
    return;
  }
  ExchangeUInt32(set, mode, "IconSize", m_iconSize, 0);
  // Example: "IconSize" 500 with 400 stored bytes leaves m_icon empty while m_iconSize stays 500.
  m_icon.clear();
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  if (set && set->GetBinary("Icon", bytes, length) && bytes && length == m_iconSize)
    m_icon.assign(bytes, bytes + length);
}

// ---- the kinds ----------------------------------------------------------------

std::unique_ptr<CPPSS_Base> CPubFolder::NewSiteBlock(const CPropertySetPtr &set) {
  // Folders use the plain base block.
  return NewBlock<CPPSS_Base>(this, set);
}

uint32_t *CPubObjWithDesktopInfo::ReplicationFlag(PubPart part) {
  // Only shortcuts are added here; filter flags still come from the base.
  return part == PubPart::Shortcuts ? &m_repShortcut : CPubObject::ReplicationFlag(part);
}

bool CPubObjWithDesktopInfo::Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set,
                                      bool withIcon, ExchangeMode mode) {
  // Shortcuts are replicated before the base replicates the filters.
  if (!IsReading(mode)) ReplicatePart(referenceSet, PubPart::Shortcuts);
  ExchangeUInt32(set, mode, "RepShortcut", m_repShortcut, 0);
  return CPubObject::Exchange(referenceSet, set, withIcon, mode);
}

std::unique_ptr<CPPSS_Base> CPubApplication::NewSiteBlock(const CPropertySetPtr &set) {
  return NewBlock<CPPSS_TS_App>(this, set);
}

// Borrowing happens only when the block exists, its target is empty, and there is another block to
// borrow from.
CPPSS_Base *CPubApplication::GetSiteBlock(uint32_t site, bool create) {
  auto *block = static_cast<CPPSS_TS_App *>(CPubObject::GetSiteBlock(site, create));
  if (!block || !block->m_defaultAttributes.target.empty() || SiteBlocks().size() < 2) return block;
  // The walk is in site id order. The first other block with a non-empty target lends its whole
  // default attributes, and the copy stays in the block.
  for (const auto &[otherSite, other] : SiteBlocks()) {
    const auto &lender = static_cast<const CPPSS_TS_App &>(*other);
    if (other.get() == block || lender.m_defaultAttributes.target.empty()) continue;
    block->m_defaultAttributes = lender.m_defaultAttributes;
    break;
  }
  return block;
}

uint32_t *CPubApplication::ReplicationFlag(PubPart part) {
  // Display, extensions and licensing are added; anything else falls back to shortcuts and the
  // filters.
  switch (part) {
    case PubPart::Display:
      return &m_repDisplay;
    case PubPart::Extensions:
      return &m_repExtensions;
    case PubPart::Licensing:
      return &m_repLicensing;
    default:
      return CPubToObject::ReplicationFlag(part);
  }
}

bool CPubApplication::Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set,
                               bool withIcon, ExchangeMode mode) {
  // These parts are replicated before shortcuts and filters, which the base classes replicate.
  if (!IsReading(mode)) {
    ReplicatePart(referenceSet, PubPart::Display);
    ReplicatePart(referenceSet, PubPart::Extensions);
    ReplicatePart(referenceSet, PubPart::Licensing);
  }
  ExchangeString(set, mode, "CustomFilter", m_customFilter, u"");
  ExchangeUInt32(set, mode, "WinType", m_winType, 0);
  ExchangeUInt32(set, mode, "RepDisplay", m_repDisplay, 0);
  ExchangeUInt32(set, mode, "RepExtensions", m_repExtensions, 0);
  ExchangeUInt32(set, mode, "RepLicensing", m_repLicensing, 0);
  // The application's own keys come first, then the desktop-info and base keys, all in the same
  // set.
  return CPubToObject::Exchange(referenceSet, set, withIcon, mode);
}

CPublishTypeInfo *CPubApplication::GetPublishTypeInfo(uint32_t site) {
  // The block is created when it is missing. The pointer lives inside that block.
  return &static_cast<CPPSS_TS_App *>(GetSiteBlock(site, true))->m_publishTo;
}

std::unique_ptr<CPPSS_Base> CPCDesktop::NewSiteBlock(const CPropertySetPtr &set) {
  return NewBlock<CPPSS_PC_Desktop>(this, set);
}

std::unique_ptr<CPPSS_Base> CPCDesktopApp::NewSiteBlock(const CPropertySetPtr &set) {
  // The application kind keeps its own block type even though it derives from CPCDesktop.
  return NewBlock<CPPSS_PC_DesktopApp>(this, set);
}

std::unique_ptr<CPPSS_Base> CPubVDI::NewSiteBlock(const CPropertySetPtr &set) {
  return NewBlock<CPPSS_VDI_Desktop>(this, set);
}

bool CPubVDI::Exchange(const CPropertySetPtr &referenceSet, CPropertySetPtr &set, bool withIcon,
                       ExchangeMode mode) {
  // The base result is not used; this always reports true.
  CPubObjWithDesktopInfo::Exchange(referenceSet, set, withIcon, mode);
  // The desk size is moved as top-level keys after all the base fields.
  m_deskSize.Exchange(set, mode);
  return true;
}

std::unique_ptr<CPPSS_Base> CPubVDIApp::NewSiteBlock(const CPropertySetPtr &set) {
  return NewBlock<CPPSS_VDI_DesktopApp>(this, set);
}

}  // namespace qz::model
