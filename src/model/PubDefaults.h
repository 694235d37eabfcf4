// Defaults of published resources: the farm-wide display, licensing and
// shortcut settings (object type 38), and the default object of each
// published kind that Sett_GetPubDefault hands out.
#pragma once

#include <cstdint>
#include <vector>

#include "model/Exchange.h"
#include "model/PubSiteBlocks.h"

namespace qz::model {

class CPubDefaultsSettings {
 public:
  // The three blocks side by side in one set, no key of its own.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  CPubDisplayObject m_display;
  CPubLicensingObject m_licensing;
  CPubShortcutsObject m_shortcuts;
};

// Kinds 1 to 7: folder, application, desktop size alone, VDI desktop, PC
// desktop, application on a PC, application in a VDI desktop. False, with set
// untouched, for any other kind.
bool BuildPubDefaultObject(uint32_t kind, PropertySets::CPropertySetPtr &set);

// The kinds BuildPubDefaultObject knows, in order.
std::vector<uint32_t> PubDefaultKinds();

// As RewriteObject (DefaultObjects.h) for a published kind: read from in,
// written whole into out. False for an unknown kind.
bool RewritePubObject(uint32_t kind, const PropertySets::CPropertySetPtr &in,
                      PropertySets::CPropertySetPtr &out);

}  // namespace qz::model
