// VDI pools and their members. A member's kind travels in its "Typ" value; a
// pool reads each member back as the class its "Typ" names.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Exchange.h"
#include "model/Servers.h"

namespace qz::model {

// Hands out member numbers to every pool and member of the process; also
// written and read as "PoolMemberIndex".
std::atomic<uint32_t> &PoolMemberCounter();

enum PoolMemberKind : uint32_t {
  kMemberAllGuestsInHost = 0,
  kMemberAllGuestsInFarm = 1,
  kMemberGuest = 2,
  kMemberNativePool = 3,
  kMemberPool = 4,
  kMemberTemplate = 5,
};

class CPoolMemberInfo {
 public:
  virtual ~CPoolMemberInfo() = default;

  virtual void SetKeyId(uint32_t /*value*/) {}
  virtual uint32_t GetKeyId() const { return 0; }
  // The kind's own key values only.
  virtual void WriteKey(CPropertySetPtr &set) const = 0;
  // WriteKey's set as XML; empty when the kind has no key values.
  std::u16string DescribeKey() const;
  // Name, Typ, ID, then the kind's key values. Reading numbers an unnumbered
  // member from the counter before a stored "ID" may replace the number.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_name;
  uint32_t m_typ;
  uint32_t m_id = 0;  // 0: not numbered yet

 protected:
  explicit CPoolMemberInfo(uint32_t typ) : m_typ(typ) {}
  virtual void ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) = 0;
};

class CMemberAllGuestsInHost : public CPoolMemberInfo {
 public:
  CMemberAllGuestsInHost() : CPoolMemberInfo(kMemberAllGuestsInHost) {}
  void WriteKey(CPropertySetPtr &set) const override;
  uint32_t m_hostId = 0;

 protected:
  void ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) override;
};

class CMemberAllGuestsInFarm : public CPoolMemberInfo {
 public:
  CMemberAllGuestsInFarm() : CPoolMemberInfo(kMemberAllGuestsInFarm) {}
  void WriteKey(CPropertySetPtr &) const override {}

 protected:
  void ExchangeKey(CPropertySetPtr &, ExchangeMode) override {}
};

class CMemberGuest : public CPoolMemberInfo {
 public:
  CMemberGuest(std::u16string guestId = {}, uint32_t hostId = 0)
      : CPoolMemberInfo(kMemberGuest), m_guestId(std::move(guestId)), m_hostId(hostId) {}
  void WriteKey(CPropertySetPtr &set) const override;
  std::u16string m_guestId;
  uint32_t m_hostId;

 protected:
  void ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) override;
};

class CMemberNativePool : public CPoolMemberInfo {
 public:
  CMemberNativePool(std::u16string nativePoolId = {}, uint32_t hostId = 0)
      : CPoolMemberInfo(kMemberNativePool),
        m_nativePoolId(std::move(nativePoolId)),
        m_hostId(hostId) {}
  void WriteKey(CPropertySetPtr &set) const override;
  std::u16string m_nativePoolId;
  uint32_t m_hostId;

 protected:
  void ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) override;
};

class CMemberPool : public CPoolMemberInfo {
 public:
  CMemberPool() : CPoolMemberInfo(kMemberPool) {}
  void SetKeyId(uint32_t value) override { m_poolId = value; }
  uint32_t GetKeyId() const override { return m_poolId; }
  void WriteKey(CPropertySetPtr &set) const override;
  uint32_t m_poolId = 0;

 protected:
  void ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) override;
};

class CMemberTemplate : public CPoolMemberInfo {
 public:
  CMemberTemplate() : CPoolMemberInfo(kMemberTemplate) {}
  void SetKeyId(uint32_t value) override { m_templateId = value; }
  uint32_t GetKeyId() const override { return m_templateId; }
  void WriteKey(CPropertySetPtr &set) const override;
  uint32_t m_templateId = 0;

 protected:
  void ExchangeKey(CPropertySetPtr &set, ExchangeMode mode) override;
};

// The member of the kind the set's "Typ" names, read from the set; null for a
// signed "Typ" or a kind above 5. An absent "Typ" means a pool.
std::unique_ptr<CPoolMemberInfo> NewPoolMember(const CPropertySetPtr &set);

using PoolMembers = std::vector<std::unique_ptr<CPoolMemberInfo>>;

// "Servers" = {"Servers0001" = member, ... "Servers000a" ...}, each member in
// ModeWriteChanged; ModeWriteTemplate stores the member-list descriptor instead.
void WritePoolMemberList(CPropertySetPtr &set, ExchangeMode mode, const PoolMembers &members);

class CVDIPool : public CGenericServer {
 public:
  CVDIPool() { m_enabled = 1; }

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_default = 0;
  std::u16string m_wildCard = u"*";
  PoolMembers m_members;
};

}  // namespace qz::model
