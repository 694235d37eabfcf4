// Universal printing and scanning settings.
#include <gtest/gtest.h>

#include "model/RoundTrip.h"
#include "model/UniversalPrinting.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Returns "<absent>" when GetText leaves the text untouched, so a missing key can be told apart
// from an empty one.
std::u16string Text(const CPropertySetPtr &set, const char *key) {
  std::u16string text = u"<absent>";
  PropertySets::GetText(set, key, text);
  return text;
}

// Fills two list fields that are joined with different separators, plus non-default scalars.
std::unique_ptr<CUniversalPrintingSettings> BusyPrinting() {
  auto p = std::make_unique<CUniversalPrintingSettings>();
  p->m_renamePattern = u"%PRINTERNAME%";
  p->m_embedFonts = 0;
  p->m_printerDriverAllowMode = 2;
  p->m_excludedFonts = {u"Arial", u"Courier New"};
  p->m_printerDrivers = {u"A", u"B"};
  return p;
}

std::unique_ptr<CUniversalScanningSettings> BusyScanning() {
  auto s = std::make_unique<CUniversalScanningSettings>();
  s->m_uniScanApps = 0;
  s->m_repTwainPattern = 0;
  s->m_wiaRenamePattern = u"%SCANNERNAME%";
  s->m_scanningApps = {u"scan.exe", u"paint.exe"};
  return s;
}

}  // namespace

TEST(UniversalPrinting, ReadAfterWriteInEveryMode) {
  // Template output carries the joined texts too: the arrays survive it.
  modeltest::ExpectReadAfterWrite(
      BusyPrinting, [] { return std::make_unique<CUniversalPrintingSettings>(); },
      [](CUniversalPrintingSettings &) {});
  // The scanning round trip empties m_scanningApps on the object the last lambda is given.
  modeltest::ExpectReadAfterWrite(
      BusyScanning, [] { return std::make_unique<CUniversalScanningSettings>(); },
      [](CUniversalScanningSettings &s) { s.m_scanningApps.clear(); });
}

// Fonts are joined with '*' and drivers with ',', each item followed by its separator: {"A","B"} →
// "A,B,". An empty list equals its default and is left out in ModeWriteChanged.
TEST(UniversalPrinting, ArraysAreJoinedTexts) {
  CPropertySetPtr set;
  BusyPrinting()->Exchange(set, ModeWriteChanged);
  EXPECT_EQ(Text(set, "ExcludedFonts"), u"Arial*Courier New*");
  EXPECT_EQ(Text(set, "PrinterDrivers"), u"A,B,");
  EXPECT_EQ(Text(set, "AutoInstallFonts"), u"<absent>");  // empty: unchanged

  // Template mode writes the empty font list as an empty wide string, not as a descriptor set.
  CPropertySetPtr all;
  CUniversalPrintingSettings().Exchange(all, ModeWriteTemplate);
  EXPECT_EQ(all->GetType("AutoInstallFonts"), PropertySets::PS_TYPE_WSTRING);  // no descriptor
  EXPECT_EQ(Text(all, "AutoInstallFonts"), u"");
}

// Reading splits on '*' and drops empty tokens, so "Arial**Courier New" gives two names. Lists are
// replaced, not appended to, and an absent key clears the driver list.
TEST(UniversalPrinting, ReadingDropsEmptyTokensAndReplacesTheArray) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("ExcludedFonts", u"Arial**Courier New");
  CUniversalPrintingSettings p = *BusyPrinting();
  p.Exchange(set, ModeRead);
  EXPECT_EQ(p.m_excludedFonts, (std::vector<std::u16string>{u"Arial", u"Courier New"}));
  EXPECT_TRUE(p.m_printerDrivers.empty());  // absent reads as empty
}

// Scanning apps are joined with ';', each followed by a ';'. UniScanApps is exchanged twice yet
// appears as a single entry.
TEST(UniversalScanning, AppsAreSemicolonListWithDescriptorInTemplate) {
  CPropertySetPtr set;
  BusyScanning()->Exchange(set, ModeWriteAll);
  EXPECT_EQ(Text(set, "ScanningApps"), u"scan.exe;paint.exe;");
  EXPECT_EQ(set->GetEntries().count("UniScanApps"), 1u);  // exchanged twice, stored once

  // In template mode the key holds a descriptor set whose ObjectType is kElementString instead of
  // the joined text.
  CPropertySetPtr tmpl;
  BusyScanning()->Exchange(tmpl, ModeWriteTemplate);
  CPropertySetPtr descriptor;
  ASSERT_TRUE(tmpl->GetPropertySet("ScanningApps", descriptor));
  uint32_t type = 0;
  EXPECT_TRUE(descriptor->GetUInt32("ObjectType", type));
  EXPECT_EQ(type, kElementString);
}
