// Client rules: which clients (by user or group, gateway, MAC address) get
// which connection properties; and the user and group list that rules, the
// second-level authentication exceptions and resource filters share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/AddressLists.h"
#include "model/Exchange.h"

namespace qz::model {

// One account or group of a user and group list.
struct CUserFilterEntry {
  std::u16string name;
  std::u16string type = u"group";
  std::u16string user;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

// key = {"item_0001" = entry, ...}; no template descriptor, and an empty list
// writes nothing. Reading appends: callers empty the list first.
bool ExchangeUserFilterList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                            std::vector<CUserFilterEntry> &list);

class CClientRuleDetails {
 public:
  static constexpr size_t kConnPropCount = 9;

  std::u16string m_name;
  std::u16string m_desc;
  std::u16string m_data;
  uint32_t m_ldap = 2;
  uint32_t m_order = 0;
  uint32_t m_enable = 1;
  uint32_t m_settingsId = 0;
  uint32_t m_clntOpts = 0;
  uint32_t m_frmOpts = 1;
  uint32_t m_ctrlSett = 0;
  std::vector<CUserFilterEntry> m_usersGrpsList;
  uint32_t m_gwRule = 0;
  CServerArray m_gwList;
  uint32_t m_macRule = 0;
  std::vector<std::u16string> m_macList;
  // "ConnProp" carries flag i as bit i.
  std::array<uint32_t, kConnPropCount> m_connProps{1, 1, 1, 1, 1, 1, 1, 1, 1};

  uint32_t ConnPropMask() const;
  void SetConnPropMask(uint32_t mask);

  // Reading resets the whole rule first, lists included.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

 private:
  void Reset();
  void ReadConnProp(const CPropertySetPtr &set);
};

}  // namespace qz::model
