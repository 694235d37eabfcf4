// The exchange framework: every settings class moves its fields to and from a
// property set through one Exchange routine built from these helpers, so the
// same code reads an object, writes it whole, writes only what differs from
// the defaults, or writes the template form the defaults exports hand out.
//
// Reading never fails because of content: a missing or mistyped value gives
// the field's default (scalars) or leaves the field alone (lists).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/PropertySet.h"

namespace qz::model {

using PropertySets::CPropertySetPtr;

// Only 1, 2 and 3 are tested; every other value (0 by convention) means
// "write what differs from the defaults".
enum ExchangeMode : uint32_t {
  ModeWriteChanged = 0,
  ModeRead = 1,
  ModeWriteAll = 2,
  ModeWriteTemplate = 3,
};

inline bool IsReading(ExchangeMode mode) { return mode == ModeRead; }
// Scalars are written in these modes whatever their value.
inline bool WritesEverything(ExchangeMode mode) {
  return mode == ModeWriteAll || mode == ModeWriteTemplate;
}

// Element type codes carried by template descriptors; the defaults export
// answers each of them with the default of one element.
enum ElementType : uint32_t {
  kElementUInt32 = 0xFF000001,
  kElementInt = 0xFF000002,
  kElementString = 0xFF000003,
  kElementSchedulerEntry = 0xFF000004,
  kElementGuest = 0xFF000005,
  kElementPoolMemberList = 0xFF000006,
  kElementMemberAllGuestsInHost = 0xFF000007,
  kElementMemberAllGuestsInFarm = 0xFF000008,
  kElementMemberGuest = 0xFF000009,
  kElementMemberNativePool = 0xFF00000A,
  kElementMemberPool = 0xFF00000B,
  kElementMemberTemplate = 0xFF00000C,
  kElementSelectedGuest = 0xFF00000D,
  kElementPerSiteSettings = 0xFF00000E,
};

// Site the published objects act for. Nothing in the library moves it from 0.
inline std::atomic<uint32_t> CurrentSiteID{0};

// "%s%04u": "Site0001", "Sched0002", ...
std::string IndexedName(std::string_view base, uint32_t index);

// In template output a list key holds this instead of its data.
struct TemplateDescriptor {
  std::string objectName;
  bool wideName = true;  // PS_TYPE_WSTRING, else PS_TYPE_STRING
  uint32_t objectType = 0;

  CPropertySetPtr ToSet() const;
  // Replaces whatever the key held.
  void StoreUnder(CPropertySetPtr &set, const char *key) const;
};

// ---- scalars ----------------------------------------------------------------

// strtol rules, base 10, with a 32-bit long: leading white space and a sign
// are accepted, conversion stops at the first non-digit, no digits give 0 and
// out-of-range values saturate at INT32_MIN / INT32_MAX.
int32_t ParseLong32(std::u16string_view text);
// The same rules with a 64-bit result (times).
int64_t ParseInt64(std::u16string_view text);

// A text value (narrow or wide) converted by ParseLong32; false for any other
// type or an absent key, leaving out alone.
bool GetUInt32FromText(const CPropertySetPtr &set, const char *key, uint32_t &out);

// An unsigned value, a signed value (its 32-bit pattern) or a number text.
bool ReadUInt32Value(const CPropertySetPtr &set, const char *key, uint32_t &out);

bool ExchangeUInt32(CPropertySetPtr &set, ExchangeMode mode, const char *key, uint32_t &field,
                    uint32_t def);
// Reading keeps the field when the key gives no number; writing always writes.
bool ExchangeUInt32NoDefault(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                             uint32_t &field);
// Case-sensitive comparison with the default decides ModeWriteChanged.
bool ExchangeString(CPropertySetPtr &set, ExchangeMode mode, const char *key, std::u16string &field,
                    std::u16string_view def = {});
// Narrow text kept as PS_TYPE_STRING: a narrow value is read as it is, a
// wide one converted; anything else gives the default.
bool ExchangeNarrowString(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                          std::string &field, std::string_view def);
// Decimal wide text.
void SetInt64Text(CPropertySetPtr &set, const char *key, int64_t value);

// ---- lists ------------------------------------------------------------------

// "item_0", "item_1", ... in a nested set. Reading appends.
bool ExchangeItemList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                      std::vector<uint32_t> &list);
// Key0001 = {key = v}, Key0002 = ... in a nested set. Reading appends.
bool ExchangeUInt32Array(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                         std::vector<uint32_t> &array);
// Items joined into one text, each followed by the separator. Reading replaces.
bool ExchangeStringList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                        std::vector<std::u16string> &array, std::u16string_view separator);

// Tokens are maximal runs of characters that are not separator characters.
void SplitList(std::u16string_view text, std::vector<std::u16string> &array,
               std::u16string_view separators);
void JoinList(const std::vector<std::u16string> &array, std::u16string &out,
              std::u16string_view separator);
void SplitUInt32List(std::u16string_view text, std::vector<uint32_t> &array,
                     std::u16string_view separators);

// Host to port, ordered by code units; "host", "host:port" or "[v6:host]:port",
// each entry followed by ";".
using HostPortMap = std::map<std::u16string, uint32_t>;
bool ExchangeHostPortMap(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                         HostPortMap &map);

// Texts with a check flag and an extra text each (file extensions), written
// under "Ext" as "Ext0001" = {"Ext", "b_Ext", "x_Ext"}, ...
class CCheckedStringArray {
 public:
  void Add(std::u16string text, uint32_t checked, std::u16string extra);
  void RemoveAll();
  size_t GetSize() const { return m_texts.size(); }
  const std::u16string &Text(size_t i) const { return m_texts[i]; }
  uint32_t Checked(size_t i) const { return m_checked[i]; }
  const std::u16string &Extra(size_t i) const { return m_extras[i]; }

  // Reading appends; writing with skipUnchecked leaves out elements whose flag is 0.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode, bool skipUnchecked);

 private:
  std::vector<std::u16string> m_texts;
  std::vector<uint32_t> m_checked;
  std::vector<std::u16string> m_extras;
};

// ---- nested blocks ----------------------------------------------------------

// A member object in a set of its own under key. Writing stores the set only
// when the block wrote something; reading skips an absent block.
template <class Block>
bool ExchangeNestedBlock(CPropertySetPtr &set, ExchangeMode mode, const char *key, Block &block) {
  if (IsReading(mode)) {
    CPropertySetPtr nested;
    if (set && set->GetPropertySet(key, nested)) block.Exchange(nested, mode);
    return true;
  }
  CPropertySetPtr nested = PropertySets::CPropertySet::Create();
  block.Exchange(nested, mode);
  if (!nested->Empty()) {
    PropertySets::EnsureSet(set);
    set->SetPropertySet(key, nested);
  }
  return true;
}

// As ExchangeNestedBlock, but an absent (or mistyped) block is read from an
// empty set, so every field of the block takes its default.
template <class Block>
bool ExchangeBlockOrDefaults(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                             Block &block) {
  if (IsReading(mode)) {
    CPropertySetPtr nested;
    if (!set || !set->GetPropertySet(key, nested)) nested = PropertySets::CPropertySet::Create();
    block.Exchange(nested, mode);
    return true;
  }
  return ExchangeNestedBlock(set, mode, key, block);
}

}  // namespace qz::model
