// Reference tests: does a published object use a group, server, PC, pool or
// guest? Asked before such an item is deleted; the text names the user.
#include <algorithm>
#include <string>

#include "model/PubObjects.h"

namespace qz::model {

namespace {

// A linear scan of the list.
bool Contains(const std::vector<uint32_t> &list, uint32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Only A to Z are folded; every other character, accented letters included, compares as is.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  // Strings of different lengths never match, even after folding.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

bool HasGuest(const std::vector<CSelectedVDIGuest> &list, std::u16string_view guestId,
              uint32_t hostId) {
  // A guest matches only when both its host id and its guest id match.
  return std::any_of(list.begin(), list.end(), [&](const CSelectedVDIGuest &guest) {
    return guest.hostId == hostId && EqualNoCase(guest.guestId, guestId);
  });
}

bool HasHost(const std::vector<CSelectedVDIGuest> &list, uint32_t hostId) {
  // Any guest on the host counts, whatever its guest id is.
  return std::any_of(list.begin(), list.end(),
                     [&](const CSelectedVDIGuest &guest) { return guest.hostId == hostId; });
}

// The site's block as it is; a test that finds no block finds no reference.
template <class Block>
const Block *ExistingBlock(const CPubObject &object, uint32_t site) {
  // Only looks; unlike GetSiteBlock(site, true), no block is created for a missing site.
  auto found = object.SiteBlocks().find(site);
  return found == object.SiteBlocks().end() ? nullptr
                                            : static_cast<const Block *>(found->second.get());
}

// Desktops add a line to the text, applications replace it.
bool Hit(std::u16string *text, const char16_t *prefix, const std::u16string &name) {
  // The prefix and name are appended directly to whatever text already holds.
  if (text) *text += prefix + name;
  return true;
}

bool ApplicationHit(const CPubObject &app, std::u16string *text) {
  if (text) {
    // Example: m_id 42 and name Calc give "<PUBOBJ>: #42.Calc"; an unsaved object with m_id -1
    // gives "#-1.".
    const std::string id = std::to_string(app.m_id);
    *text = u"<PUBOBJ>: #" + std::u16string(id.begin(), id.end()) + u"." + app.m_name;
  }
  return true;
}

}  // namespace

// Kinds that do not override these tests never report a reference.
bool CPubObject::UsesGroup(uint32_t, uint32_t, std::u16string *) { return false; }
bool CPubObject::UsesServer(uint32_t, uint32_t, std::u16string *) { return false; }
bool CPubObject::UsesPool(uint32_t, uint32_t, std::u16string *) { return false; }
bool CPubObject::UsesGuestInList1(std::u16string_view, uint32_t, uint32_t, std::u16string *) {
  return false;
}
bool CPubObject::UsesGuestInList0(std::u16string_view, uint32_t, uint32_t, std::u16string *) {
  return false;
}

bool CPubApplication::UsesGroup(uint32_t groupId, uint32_t site, std::u16string *text) {
  const auto *block = ExistingBlock<CPPSS_TS_App>(*this, site);
  // Groups count only when the block's publishType is 1.
  if (!block || block->m_publishTo.publishType != 1 ||
      !Contains(block->m_publishTo.groups, groupId))
    return false;
  return ApplicationHit(*this, text);
}

bool CPubApplication::UsesServer(uint32_t id, uint32_t site, std::u16string *text) {
  // The site must be in the object's site list and its block must exist; servers count only when
  // publishType is 2.
  if (!Contains(m_sites, site)) return false;
  const auto *block = ExistingBlock<CPPSS_TS_App>(*this, site);
  if (!block || block->m_publishTo.publishType != 2 || !Contains(block->m_publishTo.servers, id))
    return false;
  return ApplicationHit(*this, text);
}

bool CPCDesktop::UsesServer(uint32_t id, uint32_t site, std::u16string *text) {
  // This test can add a block for the site as a side effect.
  const auto *block = static_cast<const CPPSS_PC_Desktop *>(GetSiteBlock(site, true));
  return block->m_pcId == id && Hit(text, u"<PCDESK>: ", m_name);
}

bool CPubVDI::UsesServer(uint32_t id, uint32_t site, std::u16string *text) {
  const auto *block = static_cast<const CPPSS_VDI_Desktop *>(GetSiteBlock(site, true));
  // Matching mode 1 searches list 0 and mode 3 searches list 1; any other mode finds no host. The
  // block is created when it is missing.
  const bool uses = (block->m_matchingMode == 1 && HasHost(block->m_guestsList0, id)) ||
                    (block->m_matchingMode == 3 && HasHost(block->m_guestsList1, id));
  return uses && Hit(text, u"<PUBOBJ>: ", m_name);
}

bool CPubVDI::UsesPool(uint32_t poolId, uint32_t site, std::u16string *text) {
  const auto *block = ExistingBlock<CPPSS_VDI_Desktop>(*this, site);
  // The pool id is compared only on an existing block.
  return block && block->m_poolId == poolId && Hit(text, u"<PUBOBJ>: ", m_name);
}

bool CPubVDI::UsesGuestInList1(std::u16string_view guestId, uint32_t hostId, uint32_t site,
                               std::u16string *text) {
  const auto *block = ExistingBlock<CPPSS_VDI_Desktop>(*this, site);
  // List 1 is searched whatever the matching mode is.
  return block && HasGuest(block->m_guestsList1, guestId, hostId) &&
         Hit(text, u"<PUBOBJ>: ", m_name);
}

bool CPubVDI::UsesGuestInList0(std::u16string_view guestId, uint32_t hostId, uint32_t site,
                               std::u16string *text) {
  const auto *block = ExistingBlock<CPPSS_VDI_Desktop>(*this, site);
  // List 0 counts only in matching mode 1.
  return block && block->m_matchingMode == 1 && HasGuest(block->m_guestsList0, guestId, hostId) &&
         Hit(text, u"<PUBOBJ>: ", m_name);
}

}  // namespace qz::model
