#include "core/XmlReader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/Base64.h"
#include "core/PropertySetXml.h"
#include "core/XmlText.h"

namespace PropertySets {

namespace {

// Equality with a literal, without a library call per short string.
template <size_t N>
bool Is(const char *text, const char (&literal)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (text[i] != literal[i]) return false;
  return true;
}

enum class DataType { kUi4, kI4, kI2, kI1, kUi1, kUi2, kBoolean, kUi8, kString, kBase64, kOther };

DataType ParseDataType(const char *t) {
  switch (t[0]) {
    case 's':
      if (Is(t, "string")) return DataType::kString;
      break;
    case 'u':
      if (Is(t, "ui4")) return DataType::kUi4;
      if (Is(t, "ui8")) return DataType::kUi8;
      if (Is(t, "ui1")) return DataType::kUi1;
      if (Is(t, "ui2")) return DataType::kUi2;
      break;
    case 'i':
      if (Is(t, "i4") || Is(t, "int")) return DataType::kI4;
      if (Is(t, "i2")) return DataType::kI2;
      if (Is(t, "i1")) return DataType::kI1;
      break;
    case 'b':
      if (Is(t, "bin.base64")) return DataType::kBase64;
      if (Is(t, "boolean")) return DataType::kBoolean;
      break;
    default:
      break;
  }
  return DataType::kOther;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

template <class T>
bool ParseInteger(std::string_view text, T &out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// A set for the children of e, with room for all of them and for the texts
// of its string children (UTF-8 bytes bound the UTF-16 units), so that
// neither entries nor texts take a heap block each.
CPropertySetPtr CreateFor(pugi::xml_node e) {
  size_t entries = 0;
  size_t textRoom = 0;
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    ++entries;
    if (c.first_child()) continue;  // a nested set, or text in several runs
    const char *text = c.value();
    if (!*text) continue;
    const pugi::xml_attribute a = c.first_attribute();
    if (a && !Is(a.value(), "string")) continue;  // typed, and no string
    textRoom += CPropertySet::LocalTextRoom(std::strlen(text));
  }
  return CPropertySet::Create(entries, textRoom);
}

// Whether an element whose first child is given has element children.
bool HasElementChild(pugi::xml_node first) {
  for (pugi::xml_node c = first; c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return true;
  return false;
}

// Direct text content of an element whose first child is given. With
// embedded PCDATA the first text run lives in the element's own value.
std::string_view ElementText(pugi::xml_node e, pugi::xml_node first, std::string &scratch) {
  std::string_view own = e.value();
  if (!first) return own;
  bool more = false;
  for (pugi::xml_node c = first; c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      if (own.empty() && !more) {
        own = c.value();
      } else {
        more = true;
      }
    }
  }
  if (!more) return own;
  scratch.assign(e.value());
  for (pugi::xml_node c = first; c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) scratch += c.value();
  return scratch;
}

// Walks the tree with an explicit stack (no recursion on deep input) and
// removes every nested set's element once it is read, so pugixml's pages are
// released while the property set grows and the two never stand in full side
// by side.
class Reader {
 public:
  explicit Reader(bool allowDuplicates) : m_allowDuplicates(allowDuplicates) {}

  CPropertySetPtr Read(pugi::xml_node root, const char *rootName) {
    if (std::strcmp(root.name(), rootName) != 0) return {};
    std::vector<Frame> open;
    const size_t rootMark = m_bindings.size();
    const char *rootType = ScanAttributes(root);
    open.push_back(Frame{root, root.first_child(), CreateFor(root), rootType, rootMark});
    for (;;) {
      Frame &top = open.back();
      pugi::xml_node c = top.next;
      while (c && c.type() != pugi::node_element) c = c.next_sibling();
      if (c) {
        top.next = c.next_sibling();
        // c stands one level below the open elements.
        if (open.size() >= static_cast<size_t>(kMaxXmlDepth)) return {};
        const size_t mark = m_bindings.size();
        const char *dataType = ScanAttributes(c);
        const pugi::xml_node first = c.first_child();
        if (first && HasElementChild(first)) {
          open.push_back(Frame{c, first, CreateFor(c), dataType, mark});
          continue;
        }
        if (!StoreTypedValue(c, first, dataType, *top.set)) return {};
        m_bindings.resize(mark);
        continue;
      }
      Frame done = std::move(top);
      open.pop_back();
      // The root counts only as a set; its typed value is never looked at.
      if (open.empty()) return done.set->Empty() ? CPropertySetPtr() : std::move(done.set);
      Frame &parent = open.back();
      if (!done.set->Empty()) {
        const char *name = ElementName(done.element);
        if (!name) return {};
        parent.set->SetPropertySet(name, done.set, m_allowDuplicates);
      } else if (!StoreTypedValue(done.element, done.element.first_child(), done.dataType,
                                  *parent.set)) {
        return {};
      }
      m_bindings.resize(done.scopeMark);
      // Its nested sets went the same way before it: what goes now is one
      // level of leaves.
      parent.element.remove_child(done.element);
    }
  }

 private:
  struct Frame {
    pugi::xml_node element;
    pugi::xml_node next;  // the next child to look at
    CPropertySetPtr set;  // entries read so far
    const char *dataType;
    size_t scopeMark;  // namespace bindings to drop when the element ends
  };

  // Records namespace declarations and returns the data type, if any.
  const char *ScanAttributes(pugi::xml_node e) {
    const char *dataType = nullptr;
    std::string_view dataTypePrefix;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      const char *n = a.name();
      if (Is(n, "xmlns") || (n[0] == 'x' && std::strncmp(n, "xmlns:", 6) == 0)) {
        if (n[5] == ':' && n[6])
          m_bindings.emplace_back(n + 6, std::strcmp(a.value(), kDataTypesNamespace) == 0);
      } else if (!dataType) {
        const char *end = n;
        while (*end) ++end;
        if (end - n > 3 && end[-3] == ':' && end[-2] == 'd' && end[-1] == 't') {
          dataType = a.value();
          dataTypePrefix = std::string_view(n, static_cast<size_t>(end - n - 3));
        }
      }
    }
    // Checked after the loop: a declaration may follow the attribute it binds.
    return dataType && IsDataTypes(dataTypePrefix) ? dataType : nullptr;
  }

  bool IsDataTypes(std::string_view prefix) const {
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it) {
      const std::string_view bound = it->first;
      if (bound.size() != prefix.size()) continue;
      size_t i = 0;
      while (i < bound.size() && bound[i] == prefix[i]) ++i;  // prefixes are a few letters
      if (i == bound.size()) return it->second;
    }
    return false;
  }

  // The tag name as stored: UTF-8 with broken sequences replaced; null when
  // the writer could not write it back (a character XML cannot carry, a
  // prefix, anything pugixml lets through that is no XML name).
  const char *ElementName(pugi::xml_node e) {
    const char *name = e.name();
    const char *p = name;
    while (*p && static_cast<unsigned char>(*p) < 0x80) ++p;  // names are ASCII almost always
    if (*p == 0)
      return xmltext::IsElementName(std::string_view(name, static_cast<size_t>(p - name)))
                 ? name
                 : nullptr;
    if (!xmltext::HoldsOnlyXmlChars(name)) return nullptr;
    const std::string_view fixed = xmltext::WellFormedUtf8(name, m_nameScratch);
    if (!xmltext::IsElementName(fixed)) return nullptr;
    return fixed.data() == name ? name : m_nameScratch.c_str();
  }

  // False when the document must be refused.
  bool StoreTypedValue(pugi::xml_node e, pugi::xml_node first, const char *dataTypeText,
                       CPropertySet &target) {
    const char *name = ElementName(e);
    if (!name) return false;
    const DataType type = dataTypeText ? ParseDataType(dataTypeText) : DataType::kString;
    std::string_view text = ElementText(e, first, m_text);
    if (type == DataType::kString) {
      // White space alone is kept only where a string type asks for it; an
      // untyped element laid out over several lines is empty.
      if (!dataTypeText && Trim(text).empty()) text = {};
      m_wide.clear();
      if (!xmltext::AppendXmlUtf16(m_wide, text)) return false;
      target.PutLocalWString(name, m_wide);
      return true;
    }
    if (!xmltext::HoldsOnlyXmlChars(text)) return false;
    switch (type) {
      case DataType::kUi4: {
        uint32_t v;
        if (ParseInteger(text, v)) target.SetUInt32(name, v);
        break;
      }
      case DataType::kI4:
        StoreSigned<int32_t>(name, text, target);
        break;
      case DataType::kI2:
        StoreSigned<int16_t>(name, text, target);
        break;
      case DataType::kI1:
        StoreSigned<int8_t>(name, text, target);
        break;
      case DataType::kUi1:
        StoreSigned<uint8_t>(name, text, target);
        break;
      case DataType::kUi2:
        StoreSigned<uint16_t>(name, text, target);
        break;
      case DataType::kBoolean: {
        const std::string_view t = Trim(text);
        if (t == "1" || t == "true")
          target.SetInt32(name, 1);
        else if (t == "0" || t == "false")
          target.SetInt32(name, 0);
        break;
      }
      case DataType::kUi8: {
        uint64_t v;
        if (ParseInteger(text, v)) target.SetUInt64(name, v);
        break;
      }
      case DataType::kBase64:
        if (base64::Decode(text, m_bytes) && m_bytes.size() <= std::numeric_limits<uint32_t>::max())
          target.SetBinary(name, m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        break;
      case DataType::kString:
      case DataType::kOther:
        break;  // types the system does not carry are dropped
    }
    return true;
  }

  // The smaller integer kinds all become signed 32-bit values.
  template <class T>
  static void StoreSigned(const char *name, std::string_view text, CPropertySet &target) {
    T v;
    if (ParseInteger(text, v)) target.SetInt32(name, static_cast<int32_t>(v));
  }

  bool m_allowDuplicates;
  // Prefix, and whether it is bound to the datatypes namespace, innermost
  // last. The views point into the parsed buffer.
  std::vector<std::pair<std::string_view, bool>> m_bindings;
  std::string m_text;
  std::string m_nameScratch;
  std::u16string m_wide;
  std::vector<uint8_t> m_bytes;
};

}  // namespace

CPropertySetPtr ReadXmlInPlace(char *buffer, size_t size, const char *rootName,
                               bool allowDuplicates) {
  pugi::xml_document doc;
  // A DOCTYPE is parsed only to be refused (no DTD, no entities). White space
  // of a single text child is kept, so strings of blanks survive. No line-end
  // folding: older writers left carriage returns in text as they are.
  const unsigned options = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_doctype |
                           pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
  if (!doc.load_buffer_inplace(buffer, size, options, pugi::encoding_utf8)) return {};
  pugi::xml_node root;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_doctype) return {};
    if (c.type() != pugi::node_element) continue;
    if (root) return {};  // a document has exactly one root element
    root = c;
  }
  if (!root) return {};
  return Reader(allowDuplicates).Read(root, rootName ? rootName : "");
}

}  // namespace PropertySets
