#include "model/PubDefaults.h"

#include "model/PubObjects.h"

namespace qz::model {

bool CPubDefaultsSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  m_display.Exchange(set, mode);
  m_licensing.Exchange(set, mode);
  m_shortcuts.Exchange(set, mode);
  return true;
}

namespace {

template <class T>
void PubTemplate(CPropertySetPtr &set) {
  T object;
  object.Exchange(CPropertySetPtr(), set, false, ModeWriteTemplate);
}

void DesktopSizeTemplate(CPropertySetPtr &set) {
  CDesktopSize size;
  size.Exchange(set, ModeWriteTemplate);
}

struct PubDefaultRow {
  uint32_t kind;
  void (*build)(CPropertySetPtr &set);
};

const PubDefaultRow kPubDefaults[] = {
    {1, PubTemplate<CPubFolder>},
    {2, PubTemplate<CPubApplication>},
    {3, DesktopSizeTemplate},
    {4, PubTemplate<CPubVDI>},
    {5, PubTemplate<CPCDesktop>},
    {6, PubTemplate<CPCDesktopApp>},
    {7, PubTemplate<CPubVDIApp>},
};

}  // namespace

bool BuildPubDefaultObject(uint32_t kind, CPropertySetPtr &set) {
  for (const PubDefaultRow &row : kPubDefaults) {
    if (row.kind != kind) continue;
    PropertySets::EnsureSet(set);
    row.build(set);
    return true;
  }
  return false;
}

}  // namespace qz::model
