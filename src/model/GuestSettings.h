// Connection time-outs of VDI guests: farm defaults, and per-guest settings
// whose time-outs default to those of a defaults object.
#pragma once

#include <cstdint>
#include <string>

#include "model/Exchange.h"

namespace qz::model {

class CDefaultGuestSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_connectionTimeout = 300;
  uint32_t m_onDisconnectTimeout = 300;
  uint32_t m_endSessionTimeout = 0;
  uint32_t m_onDisconnectMode = 4;
  uint32_t m_protocol = 0;
  std::u16string m_note;  // not exchanged
};

class CGuestSettings {
 public:
  // defaults must outlive this object. Reads every field from set.
  CGuestSettings(const CPropertySetPtr &set, const CDefaultGuestSettings &defaults);

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_id;
  std::u16string m_displayName;
  uint32_t m_ignore = 0;
  uint32_t m_ovrDef = 0;
  uint32_t m_port = 0;
  uint32_t m_protocol = 0;
  uint32_t m_connectionTimeout = 0;
  uint32_t m_onDisconnectTimeout = 0;
  uint32_t m_endSessionTimeout = 0;
  uint32_t m_onDisconnectMode = 0;
  std::u16string m_computerName = u"%Default%";

 private:
  const CDefaultGuestSettings *m_defaults;
};

}  // namespace qz::model
