/*
 * Implements the exchange helpers: each one reads a kind of value from a property set in ModeRead
 * and writes it in the other modes. A scalar falls back to its default when it is absent or
 * unreadable. Outside ModeWriteAll and ModeWriteTemplate, a scalar is written only when it differs
 * from that default. Number texts go through a strtol-like parser that saturates instead of
 * overflowing. Lists use several layouts (item_N entries, numbered element sets, one joined text,
 * a host:port text), and in ModeWriteTemplate the item-list and string-list helpers leave a
 * TemplateDescriptor under the key in place of data.
 */
#include "model/Exchange.h"

#include <cstdio>
#include <limits>

#include "model/NumberedList.h"
#include "platform/TextConv.h"

namespace qz::model {

using PropertySets::CPropertySet;
using PropertySets::CPropertyValue;
using PropertySets::PS_TYPE;

namespace {

// These are the six characters C's isspace accepts in the default locale.
bool IsCSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// strtol/wcstoi64 rules over [min, max]: saturates instead of overflowing.
int64_t ParseClamped(std::u16string_view text, int64_t min, int64_t max) {
  // Only one sign is taken. "+-5" stops at the second sign and gives 0, as do a lone sign and text
  // with no digits.
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // The magnitude saturates at the limit of its sign; further digits are still consumed.
  const uint64_t limit =
      negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
  // For a negative number the limit is the magnitude of min, computed as -(min + 1) + 1 so that
  // min itself is never negated. With INT32_MIN that is 2147483647 + 1 = 2147483648.
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - u'0');
    // This is the test magnitude * 10 + digit > limit, rearranged so nothing overflows. With limit
    // 2147483647 and magnitude 214748364, digit 7 gives 2147483640 / 10 = 214748364, which is not
    // greater, so 2147483647 is kept. Digit 8 gives 214748363, so the limit is taken. A saturated
    // magnitude stays at the limit for every later digit.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  // A positive magnitude never exceeds max, so the cast keeps its value.
  if (!negative) return static_cast<int64_t>(magnitude);
  // Negating magnitude - 1 and then subtracting 1 reaches min without overflow: a magnitude of
  // 2^63 becomes INT64_MIN.
  return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
}

std::u16string Widen(std::string_view narrow) { return qz::Utf8ToUtf16(narrow); }

}  // namespace

// The index is zero-padded to at least four digits, and larger indices just grow, so 12345 gives
// "Site12345". The 16-byte buffer holds any uint32 in decimal.
std::string IndexedName(std::string_view base, uint32_t index) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04u", index);
  std::string name(base);
  name += digits;
  return name;
}

CPropertySetPtr TemplateDescriptor::ToSet() const {
  CPropertySetPtr descriptor = CPropertySet::Create();
  if (wideName)
    descriptor->SetWString("ObjectName", Widen(objectName));
  else
    descriptor->SetString("ObjectName", objectName);
  descriptor->SetUInt32("ObjectType", objectType);
  return descriptor;
}

void TemplateDescriptor::StoreUnder(CPropertySetPtr &set, const char *key) const {
  PropertySets::EnsureSet(set);
  set->SetPropertySet(key, ToSet());
}

// ---- scalars ----------------------------------------------------------------

int32_t ParseLong32(std::u16string_view text) {
  // ParseClamped already keeps the result inside the int32 range, so the narrowing cast loses
  // nothing.
  return static_cast<int32_t>(
      ParseClamped(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t ParseInt64(std::u16string_view text) {
  return ParseClamped(text, std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max());
}

bool GetUInt32FromText(const CPropertySetPtr &set, const char *key, uint32_t &out) {
  if (!set) return false;
  const CPropertyValue *value = set->Find(key);
  if (!value) return false;
  switch (value->Type()) {
    case PropertySets::PS_TYPE_STRING:
      // Narrow text is widened first so both text types share one parser. A negative text yields
      // its bit pattern: "-1" gives 0xFFFFFFFF.
      out = static_cast<uint32_t>(ParseLong32(Widen(value->Narrow())));
      return true;
    case PropertySets::PS_TYPE_WSTRING:
    case PropertySets::PS_TYPE_WSTRING_PRESERVE:
      out = static_cast<uint32_t>(ParseLong32(value->Wide()));
      return true;
    default:
      return false;
  }
}

bool ReadUInt32Value(const CPropertySetPtr &set, const char *key, uint32_t &out) {
  if (!set) return false;
  const CPropertyValue *value = set->Find(key);
  if (!value) return false;
  switch (value->Type()) {
    case PropertySets::PS_TYPE_UINT32:
    case PropertySets::PS_TYPE_INT32:
      // A signed value gives its bit pattern, as a signed text does.
      out = static_cast<uint32_t>(value->Integer());
      return true;
    default:
      // Any other type is retried as text. GetUInt32FromText looks the key up again and returns
      // false for non-text types.
      return GetUInt32FromText(set, key, out);
  }
}

bool ExchangeUInt32(CPropertySetPtr &set, ExchangeMode mode, const char *key, uint32_t &field,
                    uint32_t def) {
  if (IsReading(mode)) {
    // Any text counts as a successful read, so a stored "abc" reads as 0, not as def.
    if (!ReadUInt32Value(set, key, field)) field = def;
    return true;
  }
  // In ModeWriteChanged a field equal to def writes nothing. With def 80, a field of 80 is skipped
  // and 8080 is stored.
  if (WritesEverything(mode) || field != def) PropertySets::SetUInt32(set, key, field);
  return true;
}

bool ExchangeUInt32NoDefault(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                             uint32_t &field) {
  // The read result is returned as is, unlike ExchangeUInt32, which always reports true.
  if (IsReading(mode)) return ReadUInt32Value(set, key, field);
  PropertySets::SetUInt32(set, key, field);
  return true;
}

bool ExchangeString(CPropertySetPtr &set, ExchangeMode mode, const char *key, std::u16string &field,
                    std::u16string_view def) {
  if (IsReading(mode)) {
    if (!PropertySets::GetText(set, key, field)) field.assign(def);
    return true;
  }
  if (WritesEverything(mode) || field != def) PropertySets::SetWString(set, key, field);
  return true;
}

bool ExchangeNarrowString(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                          std::string &field, std::string_view def) {
  if (IsReading(mode)) {
    std::u16string wide;
    const CPropertyValue *value = set ? set->Find(key) : nullptr;
    // A narrow value is copied byte for byte. Only the other text types go through UTF-16 to UTF-8
    // conversion.
    if (value && value->Type() == PropertySets::PS_TYPE_STRING)
      field = value->Narrow();
    else if (PropertySets::GetText(set, key, wide))
      field = qz::Utf16ToUtf8(wide);
    else
      field.assign(def);
    return true;
  }
  // This writes PS_TYPE_STRING, so reading it back takes the byte-for-byte branch above.
  if (WritesEverything(mode) || field != def) {
    PropertySets::EnsureSet(set);
    set->SetString(key, field);
  }
  return true;
}

void SetInt64Text(CPropertySetPtr &set, const char *key, int64_t value) {
  // 24 bytes hold the longest value, INT64_MIN's 20 characters, plus the terminator. A failed or
  // truncated snprintf writes nothing.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  if (n <= 0 || n >= static_cast<int>(sizeof digits)) return;
  PropertySets::SetWString(set, key, Widen(std::string_view(digits, static_cast<size_t>(n))));
}

// ---- lists ------------------------------------------------------------------

bool ExchangeItemList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                      std::vector<uint32_t> &list) {
  if (IsReading(mode)) {
    CPropertySetPtr items;
    // Without a nested set under key this returns false and leaves list as it was.
    if (!set || !set->GetPropertySet(key, items)) return false;
    for (uint32_t n = 0;; ++n) {
      // Names are item_0, item_1 and so on, with no padding, unlike IndexedName.
      const std::string name = "item_" + std::to_string(n);
      const CPropertyValue *value = items->Find(name.c_str());
      // The first missing or non-integer entry ends the list: with item_0 and item_2 present, only
      // item_0 is read.
      if (!value || (value->Type() != PropertySets::PS_TYPE_UINT32 &&
                     value->Type() != PropertySets::PS_TYPE_INT32))
        break;
      list.push_back(static_cast<uint32_t>(value->Integer()));
    }
    return true;
  }
  // An empty list writes no key, even in ModeWriteAll.
  if (!list.empty()) {
    CPropertySetPtr items = CPropertySet::Create();
    for (size_t n = 0; n < list.size(); ++n)
      items->SetUInt32(("item_" + std::to_string(n)).c_str(), list[n]);
    PropertySets::EnsureSet(set);
    set->SetPropertySet(key, items);
  }
  // This runs after the data, so the descriptor replaces the items just stored. In template output
  // the key holds only the descriptor.
  if (mode == ModeWriteTemplate)
    TemplateDescriptor{"item", true, kElementUInt32}.StoreUnder(set, key);
  return true;
}

bool ExchangeUInt32Array(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                         std::vector<uint32_t> &array) {
  // Each element set carries its value under the same name as the list key.
  const NumberedListFormat format{key,
                                  key,
                                  ListReading::AllInNameOrder,
                                  EmptyElements::Kept,
                                  DescriptorPlace::ReplacesList,
                                  kElementUInt32,
                                  false};
  if (IsReading(mode)) {
    return ReadNumberedList(set, format, [&](CPropertySetPtr &element) {
      uint32_t value = 0;
      // An element without a number of its own is skipped rather than guessed.
      if (ReadUInt32Value(element, key, value)) array.push_back(value);
    });
  }
  // The mode is passed on so WriteNumberedList handles ModeWriteTemplate itself. This function
  // stores no descriptor of its own.
  WriteNumberedList(set, mode, format, array.size(),
                    [&](size_t i, CPropertySetPtr &element) { element->SetUInt32(key, array[i]); });
  return true;
}

bool ExchangeStringList(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                        std::vector<std::u16string> &array, std::u16string_view separator) {
  if (IsReading(mode)) {
    std::u16string text;
    // The GetText result is ignored: an absent key leaves text empty, and SplitList then empties
    // array.
    PropertySets::GetText(set, key, text);
    SplitList(text, array, separator);
    return true;
  }
  std::u16string text;
  // {"a", "b"} with ";" gives "a;b;".
  JoinList(array, text, separator);
  // An empty array writes no key, even in ModeWriteAll.
  if (!text.empty()) PropertySets::SetWString(set, key, text);
  // The descriptor is named after the key, with a narrow name, and replaces the joined text.
  if (mode == ModeWriteTemplate)
    TemplateDescriptor{key, false, kElementString}.StoreUnder(set, key);
  return true;
}

void SplitList(std::u16string_view text, std::vector<std::u16string> &array,
               std::u16string_view separators) {
  array.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    // separators is a set of characters, and runs of them are skipped. "a;;b;" gives {"a", "b"},
    // and no token is ever empty.
    const size_t start = text.find_first_not_of(separators, pos);
    if (start == std::u16string_view::npos) break;
    size_t end = text.find_first_of(separators, start);
    if (end == std::u16string_view::npos) end = text.size();
    array.emplace_back(text.substr(start, end - start));
    pos = end;
  }
}

void JoinList(const std::vector<std::u16string> &array, std::u16string &out,
              std::u16string_view separator) {
  // out is appended to, not cleared first.
  for (const std::u16string &item : array) {
    out += item;
    out += separator;
  }
}

void SplitUInt32List(std::u16string_view text, std::vector<uint32_t> &array,
                     std::u16string_view separators) {
  std::vector<std::u16string> tokens;
  SplitList(text, tokens, separators);
  array.clear();
  // Each token goes through ParseLong32, so "x" gives 0 and "-1" gives 4294967295.
  for (const std::u16string &token : tokens)
    array.push_back(static_cast<uint32_t>(ParseLong32(token)));
}

namespace {

// One "host", "host:port" or "[host]:port" entry.
void ParseHostPort(const std::u16string &token, std::u16string &host, uint32_t &port) {
  host = token;
  port = 0;
  const size_t first = token.find(u':');
  // With no colon, the whole token is the host and the port is 0.
  if (first == std::u16string::npos) return;
  const size_t second = token.find(u':', first + 1);
  // Exactly one colon splits host from port: "srv:81" gives srv and 81.
  if (second == std::u16string::npos) {
    host = token.substr(0, first);
    port = static_cast<uint32_t>(ParseLong32(std::u16string_view(token).substr(first + 1)));
    return;
  }
  // Two or more colons need the bracketed form. An unbracketed "fe80::1" stays whole with port 0.
  if (token[0] != u'[') return;
  // The search for "]" starts after the second colon. In "[::1]:81" the colons sit at 2 and 3 and
  // "]" at 4, giving host "::1" and port 81. Without a "]" the token is kept whole.
  const size_t close = token.find(u']', second + 1);
  if (close == std::u16string::npos) return;
  host = token.substr(1, close - 1);
  // A bracketed host with no port after it keeps port 0.
  const size_t portColon = token.find(u':', close + 1);
  if (portColon != std::u16string::npos)
    port = static_cast<uint32_t>(ParseLong32(std::u16string_view(token).substr(portColon + 1)));
}

}  // namespace

bool ExchangeHostPortMap(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                         HostPortMap &map) {
  if (IsReading(mode)) {
    std::u16string text;
    const bool present = PropertySets::GetText(set, key, text);
    // The map is cleared before the presence check, so an absent key leaves it empty and returns
    // false.
    map.clear();
    if (!present) return false;
    std::vector<std::u16string> tokens;
    SplitList(text, tokens, u";");
    for (const std::u16string &token : tokens) {
      std::u16string host;
      uint32_t port = 0;
      ParseHostPort(token, host, port);
      map.emplace(std::move(host), port);  // a repeated host keeps its first port
    }
    return true;
  }
  std::u16string text;
  for (const auto &[host, port] : map) {
    // Port 0 writes the bare host, which ParseHostPort reads back with port 0.
    if (port == 0) {
      text += host;
    } else {
      // Ports are printed as int32, so ports above INT32_MAX come out negative. ParseLong32 reads
      // them back to the same bits: 4294967295 is written as "-1" and read back as 4294967295.
      const std::u16string number = Widen(std::to_string(static_cast<int32_t>(port)));
      // A host that contains a colon is bracketed so it parses back: {"::1", 81} gives
      // "[::1]:81;".
      if (host.find(u':') != std::u16string::npos)
        text += u"[" + host + u"]:" + number;
      else
        text += host + u":" + number;
    }
    text += u";";
  }
  // The text is written in every writing mode, even for an empty map, and no template descriptor
  // is stored.
  PropertySets::SetWString(set, key, text);
  return true;
}

// ---- checked string array ---------------------------------------------------

void CCheckedStringArray::Add(std::u16string text, uint32_t checked, std::u16string extra) {
  // The three vectors grow together, so index i names one element across all of them.
  m_texts.push_back(std::move(text));
  m_checked.push_back(checked);
  m_extras.push_back(std::move(extra));
}

void CCheckedStringArray::RemoveAll() {
  m_texts.clear();
  m_checked.clear();
  m_extras.clear();
}

bool CCheckedStringArray::Exchange(CPropertySetPtr &set, ExchangeMode mode, bool skipUnchecked) {
  // Left-out elements take no number: the written ones are numbered from 1 without gaps.
  static const NumberedListFormat kFormat{"Ext", "Ext", ListReading::AllInNameOrder,
                                          EmptyElements::SkippedWithoutNumber};
  if (IsReading(mode)) {
    return ReadNumberedList(set, kFormat, [&](CPropertySetPtr &element) {
      std::u16string text;
      // An element without Ext text is dropped.
      if (!PropertySets::GetText(element, "Ext", text)) return;
      uint32_t checked = 0;
      const CPropertyValue *flag = element->Find("b_Ext");
      // Only a PS_TYPE_UINT32 flag counts. A signed or text flag reads as 0, unlike with
      // ReadUInt32Value.
      if (flag && flag->Type() == PropertySets::PS_TYPE_UINT32)
        checked = static_cast<uint32_t>(flag->Integer());
      std::u16string extra;
      // x_Ext is optional and stays empty when absent.
      PropertySets::GetText(element, "x_Ext", extra);
      Add(std::move(text), checked, std::move(extra));
    });
  }
  WriteNumberedList(set, mode, kFormat, m_texts.size(), [&](size_t i, CPropertySetPtr &element) {
    // Returning here leaves this element's set empty.
    if (skipUnchecked && m_checked[i] == 0) return;
    element->SetWString("Ext", m_texts[i]);
    element->SetUInt32("b_Ext", m_checked[i]);
    element->SetWString("x_Ext", m_extras[i]);
  });
  return true;
}

}  // namespace qz::model
