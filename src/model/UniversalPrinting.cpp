/*
 * Exchanges universal printing and scanning settings with property sets. Scalar options and name
 * patterns use one key each. The font and driver lists are stored as a single joined text and
 * split back into vectors on reading. The scanning applications go through ExchangeStringList with
 * ";" as separator.
 */
#include "model/UniversalPrinting.h"

namespace qz::model {

namespace {

// One plain text, also in template output (no descriptor): written whole in
// ModeWriteAll and ModeWriteTemplate, only when not empty otherwise.
void ExchangeJoinedText(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                        std::vector<std::u16string> &array, std::u16string_view separator) {
  // When reading, the text is split with the same separator used to join it; for example,
  // "Arial*Courier" with "*" gives two entries.
  std::u16string text;
  if (IsReading(mode)) {
    ExchangeString(set, mode, key, text, u"");
    SplitList(text, array, separator);
    return;
  }
  // Writing joins the entries first, so an empty vector produces an empty text.
  JoinList(array, text, separator);
  ExchangeString(set, mode, key, text, u"");
}

constexpr char16_t kScannerPattern[] = u"%SCANNERNAME% for %USERNAME% by Corvane";

}  // namespace

bool CUniversalPrintingSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "UPRenamePattern", m_renamePattern,
                 u"%PRINTERNAME% for %USERNAME% by Corvane");
  ExchangeUInt32(set, mode, "RepUnivPrintPattern", m_repPattern, 1);
  ExchangeUInt32(set, mode, "EmbedFonts", m_embedFonts, 1);
  ExchangeUInt32(set, mode, "RepUnivPrintFont", m_repFont, 1);
  ExchangeUInt32(set, mode, "PrinterDriverAllowMode", m_printerDriverAllowMode, 0);
  ExchangeUInt32(set, mode, "RepUnivPrinterDrivers", m_repPrinterDrivers, 1);
  // Fonts use "*" as the separator and drivers use ",", so a driver name that contains "," comes
  // back as two entries.
  ExchangeJoinedText(set, mode, "ExcludedFonts", m_excludedFonts, u"*");
  ExchangeJoinedText(set, mode, "AutoInstallFonts", m_autoInstallFonts, u"*");
  ExchangeJoinedText(set, mode, "PrinterDrivers", m_printerDrivers, u",");
  return true;
}

bool CUniversalScanningSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "UniScanApps", m_uniScanApps, 1);
  ExchangeUInt32(set, mode, "RepWiaPattern", m_repWiaPattern, 1);
  ExchangeUInt32(set, mode, "RepTwainPattern", m_repTwainPattern, 1);
  // Both scanner patterns share one default text, which matches the member initializers.
  ExchangeString(set, mode, "WIARenamePattern", m_wiaRenamePattern, kScannerPattern);
  ExchangeString(set, mode, "TWAINRenamePattern", m_twainRenamePattern, kScannerPattern);
  // The same key a second time, as the stored form always had it; one value results.
  ExchangeUInt32(set, mode, "UniScanApps", m_uniScanApps, 1);
  ExchangeStringList(set, mode, "ScanningApps", m_scanningApps, u";");
  return true;
}

}  // namespace qz::model
