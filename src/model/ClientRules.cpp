/*
 * Exchanges client rules and their user and group lists with property sets. The
 * connection-property flags are kept both as nine separate values and as one bit mask under
 * "ConnProp". Reading resets the rule, reads the option codes, and only then derives the flags,
 * falling back to the option codes when no mask was stored.
 */
#include "model/ClientRules.h"

#include "model/ItemSetList.h"

namespace qz::model {

bool CUserFilterEntry::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "Name", name, u"");
  ExchangeString(set, mode, "TYPE", type, u"group");
  ExchangeString(set, mode, "User", user, u"");
  return true;
}

bool ExchangeUserFilterList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                            std::vector<CUserFilterEntry> &list) {
  return ExchangeItemSetList(set, mode, key, list);
}

uint32_t CClientRuleDetails::ConnPropMask() const {
  uint32_t mask = 0;
  // Flag i sets bit i when non-zero, so all nine flags at 1 give 511.
  for (size_t i = 0; i < kConnPropCount; ++i)
    if (m_connProps[i]) mask |= 1u << i;
  return mask;
}

void CClientRuleDetails::SetConnPropMask(uint32_t mask) {
  // Only bits 0 to 8 are used; higher bits of the mask are dropped, and each flag becomes 0 or 1.
  for (size_t i = 0; i < kConnPropCount; ++i) m_connProps[i] = (mask >> i) & 1;
}

void CClientRuleDetails::Reset() {
  // Lists are emptied because the list readers append to them.
  m_usersGrpsList.clear();
  m_gwList.ClearServers();
  m_macList.clear();
  m_ldap = 2;
  m_enable = 1;
  m_frmOpts = 1;
  m_clntOpts = 0;
  m_ctrlSett = 0;
  m_order = 0;
  m_settingsId = 0;
  m_gwRule = 0;
  m_macRule = 0;
  m_connProps.fill(1);
}

// Rules stored before "ConnProp" existed carry their properties in the two
// option codes instead.
void CClientRuleDetails::ReadConnProp(const CPropertySetPtr &set) {
  const PropertySets::CPropertyValue *value = set ? set->Find("ConnProp") : nullptr;
  if (value && (value->Type() == PropertySets::PS_TYPE_UINT32 ||
                value->Type() == PropertySets::PS_TYPE_INT32)) {
    SetConnPropMask(static_cast<uint32_t>(value->Integer()));
    return;
  }
  // 499 sets every bit except 2 and 3 and matches the default option codes. 12 sets only bits 2
  // and 3, and that case also restores FrmOpts to 1.
  uint32_t mask = 511;  // any other combination: every property, as a new rule has
  if (m_clntOpts == 0 && m_frmOpts == 1) {
    mask = 499;
  } else if (m_clntOpts == 1 && m_frmOpts == 0) {
    mask = 12;
    m_frmOpts = 1;
  }
  SetConnPropMask(mask);
}

bool CClientRuleDetails::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) Reset();
  ExchangeString(set, mode, "Name", m_name, u"");
  ExchangeString(set, mode, "Desc", m_desc, u"");
  ExchangeString(set, mode, "Data", m_data, u"");
  ExchangeUInt32(set, mode, "LDAP", m_ldap, 2);
  ExchangeUInt32(set, mode, "Order", m_order, 0);
  ExchangeUInt32(set, mode, "Enable", m_enable, 1);
  ExchangeUInt32(set, mode, "SettingsID", m_settingsId, 0);
  ExchangeUInt32(set, mode, "ClntOpts", m_clntOpts, 0);
  ExchangeUInt32(set, mode, "FrmOpts", m_frmOpts, 1);
  ExchangeUInt32(set, mode, "CtrlSett", m_ctrlSett, 0);
  ExchangeUserFilterList(set, mode, "UsersGrpsList", m_usersGrpsList);
  ExchangeUInt32(set, mode, "GWRule", m_gwRule, 0);
  ExchangeServerList(m_gwList, set, mode, nullptr, nullptr, "GWList", 0, u"");
  ExchangeUInt32(set, mode, "MACRule", m_macRule, 0);
  ExchangeStringList(set, mode, "MACList", m_macList, u";");
  // The flags come last on reading because ReadConnProp depends on ClntOpts and FrmOpts read
  // above. Writing always stores the mask.
  if (IsReading(mode))
    ReadConnProp(set);
  else
    PropertySets::SetUInt32(set, "ConnProp", ConnPropMask());  // default 511
  return true;
}

}  // namespace qz::model
