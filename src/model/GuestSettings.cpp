/*
 * Exchanges farm-wide guest defaults and per-guest settings with a property set. A per-guest
 * object keeps a pointer to a defaults object, so the protocol and each time-out missing from the
 * set take the farm value instead of a constant.
 */
#include "model/GuestSettings.h"

namespace qz::model {

bool CDefaultGuestSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "ConnectionTimeout", m_connectionTimeout, 300);
  ExchangeUInt32(set, mode, "OnDisconnectTimeout", m_onDisconnectTimeout, 300);
  ExchangeUInt32(set, mode, "EndSessionTimeout", m_endSessionTimeout, 0);
  ExchangeUInt32(set, mode, "OnDisconnectMode", m_onDisconnectMode, 4);
  ExchangeUInt32(set, mode, "Protocol", m_protocol, 0);
  return true;
}

CGuestSettings::CGuestSettings(const CPropertySetPtr &set, const CDefaultGuestSettings &defaults)
    : m_defaults(&defaults) {
  // A local copy of the pointer, because Exchange takes a non-const reference and set is const
  // here.
  CPropertySetPtr source = set;
  Exchange(source, ModeRead);
}

bool CGuestSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // Dereferenced on every call, so later edits to the defaults object change the fallbacks of the
  // next Exchange.
  const CDefaultGuestSettings &def = *m_defaults;
  ExchangeString(set, mode, "ID", m_id, u"");
  ExchangeString(set, mode, "DisplayName", m_displayName, u"");
  ExchangeUInt32(set, mode, "Ignore", m_ignore, 0);
  ExchangeUInt32(set, mode, "OvrDef", m_ovrDef, 0);
  ExchangeUInt32(set, mode, "Port", m_port, 0);
  ExchangeUInt32(set, mode, "Protocol", m_protocol, def.m_protocol);
  ExchangeUInt32(set, mode, "ConnectionTimeout", m_connectionTimeout, def.m_connectionTimeout);
  ExchangeUInt32(set, mode, "OnDisconnectTimeout", m_onDisconnectTimeout,
                 def.m_onDisconnectTimeout);
  ExchangeUInt32(set, mode, "EndSessionTimeout", m_endSessionTimeout, def.m_endSessionTimeout);
  ExchangeUInt32(set, mode, "OnDisconnectMode", m_onDisconnectMode, def.m_onDisconnectMode);
  ExchangeString(set, mode, "ComputerName", m_computerName, u"%Default%");
  return true;
}

}  // namespace qz::model
