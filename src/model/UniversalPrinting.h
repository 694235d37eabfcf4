// Universal printing and scanning: name patterns of redirected printers and
// scanners, the font and driver policy of the universal printer, and the
// applications allowed to scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Exchange.h"

namespace qz::model {

class CUniversalPrintingSettings {
 public:
  virtual ~CUniversalPrintingSettings() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_renamePattern = u"%PRINTERNAME% for %USERNAME% by Corvane";
  uint32_t m_repPattern = 1;
  uint32_t m_embedFonts = 1;
  uint32_t m_repFont = 1;
  uint32_t m_printerDriverAllowMode = 0;
  uint32_t m_repPrinterDrivers = 1;
  std::vector<std::u16string> m_excludedFonts;
  std::vector<std::u16string> m_autoInstallFonts;
  std::vector<std::u16string> m_printerDrivers;
};

class CUniversalScanningSettings {
 public:
  virtual ~CUniversalScanningSettings() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_uniScanApps = 1;
  uint32_t m_repWiaPattern = 1;
  uint32_t m_repTwainPattern = 1;
  std::u16string m_wiaRenamePattern = u"%SCANNERNAME% for %USERNAME% by Corvane";
  std::u16string m_twainRenamePattern = u"%SCANNERNAME% for %USERNAME% by Corvane";
  std::vector<std::u16string> m_scanningApps;
};

}  // namespace qz::model
