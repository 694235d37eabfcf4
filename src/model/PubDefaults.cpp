/*
 * Builds the defaults side of published resources. CPubDefaultsSettings moves its three
 * inheritable blocks in one flat set. A private table maps each published kind to two functions:
 * one writes a default-constructed object as a template, and one reads an object from one set and
 * writes all of it into another. BuildPubDefaultObject, PubDefaultKinds and RewritePubObject each
 * walk that table in order.
 */
#include "model/PubDefaults.h"

#include "model/PubObjects.h"

namespace qz::model {

bool CPubDefaultsSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // All three blocks share the same set, so their keys must not overlap; the result is always
  // true.
  m_display.Exchange(set, mode);
  m_licensing.Exchange(set, mode);
  m_shortcuts.Exchange(set, mode);
  return true;
}

namespace {

template <class T>
void PubTemplate(CPropertySetPtr &set) {
  T object;
  // An empty reference set and no icon: only the object's own defaults are written in template
  // form.
  object.Exchange(CPropertySetPtr(), set, false, ModeWriteTemplate);
}

template <class T>
void PubRewrite(CPropertySetPtr &in, CPropertySetPtr &out) {
  T object;
  // Reading first fills every field, with defaults for keys that are missing; the write then puts
  // all fields out, so out is complete even when in is sparse.
  object.Exchange(CPropertySetPtr(), in, false, ModeRead);
  object.Exchange(CPropertySetPtr(), out, false, ModeWriteAll);
}

void DesktopSizeTemplate(CPropertySetPtr &set) {
  CDesktopSize size;
  size.Exchange(set, ModeWriteTemplate);
}

void DesktopSizeRewrite(CPropertySetPtr &in, CPropertySetPtr &out) {
  CDesktopSize size;
  size.Exchange(in, ModeRead);
  size.Exchange(out, ModeWriteAll);
}

// One row per kind: the kind number, the template writer and the rewriter.
struct PubDefaultRow {
  uint32_t kind;
  void (*build)(CPropertySetPtr &set);
  void (*rewrite)(CPropertySetPtr &in, CPropertySetPtr &out);
};

const PubDefaultRow kPubDefaults[] = {
    {1, PubTemplate<CPubFolder>, PubRewrite<CPubFolder>},
    {2, PubTemplate<CPubApplication>, PubRewrite<CPubApplication>},
    {3, DesktopSizeTemplate, DesktopSizeRewrite},
    {4, PubTemplate<CPubVDI>, PubRewrite<CPubVDI>},
    {5, PubTemplate<CPCDesktop>, PubRewrite<CPCDesktop>},
    {6, PubTemplate<CPCDesktopApp>, PubRewrite<CPCDesktopApp>},
    {7, PubTemplate<CPubVDIApp>, PubRewrite<CPubVDIApp>},
};

}  // namespace

bool BuildPubDefaultObject(uint32_t kind, CPropertySetPtr &set) {
  for (const PubDefaultRow &row : kPubDefaults) {
    // Linear search; the first row with a matching kind wins.
    if (row.kind != kind) continue;
    // The set is created only on a match, so an unknown kind leaves it untouched.
    PropertySets::EnsureSet(set);
    row.build(set);
    return true;
  }
  return false;
}

std::vector<uint32_t> PubDefaultKinds() {
  std::vector<uint32_t> kinds;
  for (const PubDefaultRow &row : kPubDefaults) kinds.push_back(row.kind);
  return kinds;
}

bool RewritePubObject(uint32_t kind, const CPropertySetPtr &in, CPropertySetPtr &out) {
  for (const PubDefaultRow &row : kPubDefaults) {
    if (row.kind != kind) continue;
    // A local handle is needed because the rewrite functions take non-const references.
    CPropertySetPtr read = in;
    PropertySets::EnsureSet(out);
    row.rewrite(read, out);
    return true;
  }
  return false;
}

}  // namespace qz::model
