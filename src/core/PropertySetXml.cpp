#include "core/PropertySetXml.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <pugixml.hpp>
#include <vector>

#include "platform/TextConv.h"

namespace PropertySets {

namespace {

// ---- writing ---------------------------------------------------------------

[[noreturn]] void ThrowHr(HRESULT hr) { throw CSWin32Exception(hr); }

pugi::xml_node AppendElement(pugi::xml_node parent, const char *name) {
  pugi::xml_node node = parent.append_child(name);
  if (!node) ThrowHr(E_OUTOFMEMORY);
  return node;
}

void SetText(pugi::xml_node node, const char *text) {
  if (*text == '\0') return;  // an empty value is an empty element
  if (!node.append_child(pugi::node_pcdata).set_value(text)) ThrowHr(E_OUTOFMEMORY);
}

void SetDataType(pugi::xml_node node, const char *type) {
  if (!node.append_attribute("dt:dt").set_value(type)) ThrowHr(E_OUTOFMEMORY);
}

// A nested set waiting to be written into the element made for it.
struct PendingSet {
  CPropertySetPtr set;
  pugi::xml_node element;
  uint32_t depth;
};

// Appends one element per visited entry. Nested sets get their element at
// once (so document order follows entry order) and are filled later from a
// work list, which keeps the writer free of recursion.
class CWinXmlWriter final : public IPropertyVisitor {
 public:
  CWinXmlWriter(pugi::xml_node parent, uint32_t depth, std::vector<PendingSet> &nested)
      : m_parent(parent), m_depth(depth), m_nested(nested) {}

  void VisitBinary(const char *name, const uint8_t *bytes, uint32_t length) override {
    // An empty byte array has no typed value: the write fails.
    if (length == 0 || !bytes) ThrowHr(E_INVALIDARG);
    pugi::xml_node node = AppendElement(m_parent, name);
    SetDataType(node, "bin.base64");
    m_scratch.resize(4 * ((static_cast<size_t>(length) + 2) / 3) + 1);
    EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&m_scratch[0]), bytes, static_cast<int>(length));
    SetText(node, m_scratch.c_str());
  }

  void VisitWString(const char *name, const char16_t *text, bool preserve) override {
    pugi::xml_node node = AppendElement(m_parent, name);
    SetDataType(node, "string");
    m_scratch.clear();
    qz::AppendUtf8(m_scratch, std::u16string_view(text, qz::WideLength(text)));
    SetText(node, m_scratch.c_str());
    if (preserve && !node.append_attribute("xml:space").set_value("preserve")) ThrowHr(E_OUTOFMEMORY);
  }

  void VisitString(const char *name, const char *text) override {
    pugi::xml_node node = AppendElement(m_parent, name);
    SetDataType(node, "string");
    // Narrow text is in the thread's code page (UTF-8 here); invalid bytes
    // must not leak into the document as they are.
    m_scratch.clear();
    qz::AppendUtf8(m_scratch, qz::Utf8ToUtf16(text));
    SetText(node, m_scratch.c_str());
  }

  void VisitUInt64(const char *name, uint64_t value) override { WriteNumber(name, "ui8", value); }
  void VisitInt32(const char *name, int32_t value) override { WriteNumber(name, "i4", value); }
  void VisitUInt32(const char *name, uint32_t value) override { WriteNumber(name, "ui4", value); }

  void VisitPropertySet(const char *name, const CPropertySetPtr &child) override {
    if (m_depth == 0) return;
    pugi::xml_node node = AppendElement(m_parent, name);
    m_nested.push_back(PendingSet{child, node, m_depth - 1});
  }

 private:
  template <class T>
  void WriteNumber(const char *name, const char *type, T value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf - 1, value);
    *res.ptr = '\0';
    pugi::xml_node node = AppendElement(m_parent, name);
    SetDataType(node, type);
    SetText(node, buf);
  }

  pugi::xml_node m_parent;
  uint32_t m_depth;
  std::vector<PendingSet> &m_nested;
  std::string m_scratch;
};

class StringWriter final : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string &out) : m_out(out) {}
  void write(const void *data, size_t size) override {
    m_out.append(static_cast<const char *>(data), size);
  }

 private:
  std::string &m_out;
};

// Writes the entries of one set under element; its nested sets are queued.
// A failure inside a nested set drops that set's element alone; a failure in
// the top-level set fails the whole write.
void WriteEntries(const PendingSet &item, std::vector<PendingSet> &queue, bool topLevel) {
  std::vector<PendingSet> nested;
  try {
    CWinXmlWriter writer(item.element, item.depth, nested);
    Accept(item.set, writer);
  } catch (const CSException &) {
    if (topLevel) throw;
    item.element.parent().remove_child(item.element);
    return;
  } catch (const std::bad_alloc &) {
    if (topLevel) ThrowHr(E_OUTOFMEMORY);
    item.element.parent().remove_child(item.element);
    return;
  }
  // Reverse so the work list pops them in entry order.
  for (auto it = nested.rbegin(); it != nested.rend(); ++it) queue.push_back(std::move(*it));
}

void BuildDocument(pugi::xml_document &doc, const CPropertySetPtr &set, const char *rootName,
                   uint32_t maxDepth) {
  pugi::xml_node root = AppendElement(doc, rootName ? rootName : "");
  if (!root.append_attribute("xmlns:dt").set_value(kDataTypesNamespace)) ThrowHr(E_OUTOFMEMORY);
  std::vector<PendingSet> queue;
  WriteEntries(PendingSet{set, root, maxDepth}, queue, true);
  while (!queue.empty()) {
    PendingSet item = std::move(queue.back());
    queue.pop_back();
    WriteEntries(item, queue, false);
  }
}

// ---- reading ---------------------------------------------------------------

enum class DataType { kNone, kUi4, kI4, kI2, kI1, kUi1, kUi2, kBoolean, kUi8, kString, kBase64, kOther };

DataType ParseDataType(const char *t) {
  struct Entry {
    const char *name;
    DataType type;
  };
  static const Entry kTypes[] = {
      {"ui4", DataType::kUi4},       {"i4", DataType::kI4},       {"int", DataType::kI4},
      {"i2", DataType::kI2},         {"i1", DataType::kI1},       {"ui1", DataType::kUi1},
      {"ui2", DataType::kUi2},       {"boolean", DataType::kBoolean}, {"ui8", DataType::kUi8},
      {"string", DataType::kString}, {"bin.base64", DataType::kBase64},
  };
  for (const Entry &e : kTypes)
    if (std::strcmp(e.name, t) == 0) return e.type;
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

bool DecodeBase64(std::string_view text, std::vector<uint8_t> &out) {
  std::string packed;
  packed.reserve(text.size());
  for (char c : text)
    if (!IsXmlSpace(c)) packed.push_back(c);
  if (packed.size() % 4 != 0) return false;
  out.resize(packed.size() / 4 * 3);
  if (packed.empty()) return true;
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(packed.data()),
                          static_cast<int>(packed.size()));
  if (n < 0) return false;
  size_t pad = 0;
  if (packed.back() == '=') ++pad;
  if (packed.size() >= 2 && packed[packed.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return true;
}

// Direct text content of an element. With embedded PCDATA the first text
// run lives in the element's own value.
std::string_view ElementText(pugi::xml_node e, std::string &scratch) {
  std::string_view first = e.value();
  bool more = false;
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      if (first.empty() && !more) {
        first = c.value();
      } else {
        more = true;
      }
    }
  }
  if (!more) return first;
  scratch.assign(e.value());
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) scratch += c.value();
  return scratch;
}

// Prefixes bound to the datatypes namespace, scoped by element.
struct NamespaceScope {
  std::vector<std::pair<std::string, bool>> bindings;  // prefix, bound to datatypes

  bool IsDataTypes(std::string_view prefix) const {
    for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
      if (it->first == prefix) return it->second;
    return false;
  }
};

class XmlReader {
 public:
  explicit XmlReader(bool allowDuplicates) : m_allowDuplicates(allowDuplicates) {}

  // False when the document is nested too deeply.
  bool ReadElement(pugi::xml_node e, CPropertySet &target, int depth) {
    if (depth > kMaxXmlDepth) return false;
    const size_t scopeMark = m_scope.bindings.size();
    const char *dataType = ScanAttributes(e);

    bool hasElementChild = false;
    // With embedded PCDATA an element may hold text in its value and still have children.
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) {
        hasElementChild = true;
        break;
      }

    bool ok = true;
    bool stored = false;
    if (hasElementChild) {
      CPropertySetPtr child = CPropertySet::Create();
      for (pugi::xml_node c = e.first_child(); c && ok; c = c.next_sibling())
        if (c.type() == pugi::node_element) ok = ReadElement(c, *child, depth + 1);
      if (ok && !child->Empty()) {
        target.SetPropertySet(e.name(), child, m_allowDuplicates);
        stored = true;
      }
    }
    if (ok && !stored) StoreTypedValue(e, dataType, target);
    m_scope.bindings.resize(scopeMark);
    return ok;
  }

 private:
  // Records namespace declarations and returns the data type, if any.
  const char *ScanAttributes(pugi::xml_node e) {
    const char *dataType = nullptr;
    std::string_view dataTypePrefix;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      std::string_view n = a.name();
      if (n.size() > 6 && n.compare(0, 6, "xmlns:") == 0) {
        m_scope.bindings.emplace_back(n.substr(6), std::strcmp(a.value(), kDataTypesNamespace) == 0);
      } else if (!dataType && n.size() > 3 && n.compare(n.size() - 3, 3, ":dt") == 0) {
        dataType = a.value();
        dataTypePrefix = n.substr(0, n.size() - 3);
      }
    }
    // Checked after the loop: a declaration may follow the attribute it binds.
    return dataType && m_scope.IsDataTypes(dataTypePrefix) ? dataType : nullptr;
  }

  void StoreTypedValue(pugi::xml_node e, const char *dataTypeText, CPropertySet &target) {
    const char *name = e.name();
    const DataType type = dataTypeText ? ParseDataType(dataTypeText) : DataType::kString;
    std::string_view text = ElementText(e, m_scratch);
    switch (type) {
      case DataType::kUi4: {
        uint32_t v;
        if (ParseInteger(text, v)) target.SetUInt32(name, v);
        break;
      }
      case DataType::kI4: StoreSigned<int32_t>(name, text, target); break;
      case DataType::kI2: StoreSigned<int16_t>(name, text, target); break;
      case DataType::kI1: StoreSigned<int8_t>(name, text, target); break;
      case DataType::kUi1: StoreSigned<uint8_t>(name, text, target); break;
      case DataType::kUi2: StoreSigned<uint16_t>(name, text, target); break;
      case DataType::kBoolean: {
        std::string_view t = Trim(text);
        if (t == "1" || t == "true") target.SetInt32(name, 1);
        else if (t == "0" || t == "false") target.SetInt32(name, 0);
        break;
      }
      case DataType::kUi8: {
        uint64_t v;
        if (ParseInteger(text, v)) target.SetUInt64(name, v);
        break;
      }
      case DataType::kString: {
        // White space alone is kept only where a string type asks for it;
        // an untyped element laid out over several lines is empty.
        if (!dataTypeText && Trim(text).empty()) text = {};
        target.Put(name, CPropertyValue::WString(qz::Utf8ToUtf16(text), false), false);
        break;
      }
      case DataType::kBase64: {
        std::vector<uint8_t> bytes;
        if (DecodeBase64(text, bytes) && bytes.size() <= std::numeric_limits<uint32_t>::max())
          target.SetBinary(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
      }
      case DataType::kNone:
      case DataType::kOther:
        break;  // types the system does not carry are dropped
    }
  }

  // The smaller integer kinds all become signed 32-bit values.
  template <class T>
  void StoreSigned(const char *name, std::string_view text, CPropertySet &target) {
    T v;
    if (ParseInteger(text, v)) target.SetInt32(name, static_cast<int32_t>(v));
  }

  bool m_allowDuplicates;
  NamespaceScope m_scope;
  std::string m_scratch;
};

bool HasDoctype(std::string_view xml) { return xml.find("<!DOCTYPE") != std::string_view::npos; }

CPropertySetPtr ReadDocument(char *buffer, size_t size, const char *rootName, bool allowDuplicates) {
  pugi::xml_document doc;
  // No DOCTYPE processing; keep white space of single text children so that
  // strings made of blanks survive; no line-end folding, since the writer
  // leaves carriage returns in text as they are.
  const unsigned options =
      (pugi::parse_default & ~(pugi::parse_doctype | pugi::parse_eol)) | pugi::parse_ws_pcdata_single |
      pugi::parse_embed_pcdata;
  pugi::xml_parse_result res = doc.load_buffer_inplace(buffer, size, options, pugi::encoding_utf8);
  if (!res) return {};
  pugi::xml_node root;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (root) return {};  // a document has exactly one root element
    root = c;
  }
  if (!root) return {};

  CPropertySetPtr holder = CPropertySet::Create();
  XmlReader reader(allowDuplicates);
  if (!reader.ReadElement(root, *holder, 1)) return {};
  CPropertySetPtr result;
  if (!holder->GetPropertySet(rootName ? rootName : "", result)) return {};
  return result;
}

}  // namespace

std::string PropertySetToXmlUtf8(const CPropertySetPtr &set, const char *rootName, uint32_t maxDepth) {
  try {
    pugi::xml_document doc;
    BuildDocument(doc, set, rootName, maxDepth);
    std::string out;
    StringWriter writer(out);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out;
  } catch (const std::bad_alloc &) {
    throw CSWin32Exception(E_OUTOFMEMORY);
  }
}

std::u16string PropertySetToXml(const CPropertySetPtr &set, const char *rootName, uint32_t maxDepth) {
  std::string utf8 = PropertySetToXmlUtf8(set, rootName, maxDepth);
  try {
    return qz::Utf8ToUtf16(utf8);
  } catch (const std::bad_alloc &) {
    throw CSWin32Exception(E_OUTOFMEMORY);
  }
}

CPropertySetPtr XmlToPropertySetUtf8(std::string_view xml, const char *rootName, bool allowDuplicates) {
  try {
    if (HasDoctype(xml)) return {};
    // Invalid UTF-8 is replaced, never handed to the parser as it is.
    std::string buffer = qz::IsValidUtf8(xml) ? std::string(xml) : qz::Utf16ToUtf8(qz::Utf8ToUtf16(xml));
    return ReadDocument(buffer.data(), buffer.size(), rootName, allowDuplicates);
  } catch (const std::bad_alloc &) {
    return {};
  }
}

CPropertySetPtr XmlToPropertySet(std::u16string_view xml, const char *rootName, bool allowDuplicates) {
  try {
    std::string buffer = qz::Utf16ToUtf8(xml);
    if (HasDoctype(buffer)) return {};
    return ReadDocument(buffer.data(), buffer.size(), rootName, allowDuplicates);
  } catch (const std::bad_alloc &) {
    return {};
  }
}

HRESULT InitializeCom(int mode) {
  switch (mode) {
    case 1:
    case 2:
    case 3:
      return S_OK;
    default:
      return 0;
  }
}

}  // namespace PropertySets
