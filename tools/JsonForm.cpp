#include "JsonForm.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <vector>

namespace qzctl {
namespace {

constexpr const char *kDtNamespace = "urn:schemas-microsoft-com:datatypes";

// Sequence length of a valid UTF-8 character at text[i], 0 when invalid.
size_t Utf8Length(const std::string &text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  uint32_t minimum = 0;
  uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; minimum = 0x80; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; cp = lead & 0x0F; minimum = 0x800; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; cp = lead & 0x07; minimum = 0x10000; }
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool IsInteger(const std::string &text, bool allowMinus, uint64_t limit, bool &negative) {
  negative = false;
  size_t start = 0;
  if (allowMinus && !text.empty() && text[0] == '-') { negative = true; start = 1; }
  if (start >= text.size() || text.size() - start > 20) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(text.c_str() + start, nullptr, 10);
  if (errno != 0) return false;
  return negative ? magnitude <= limit + 1 : magnitude <= limit;
}

std::string StripSpace(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

class JsonWriter {
 public:
  explicit JsonWriter(std::string &out) : out_(out) {}

  void WriteSet(const pugi::xml_node &node, int depth) {
    // Group by name, keeping the order of first appearance.
    std::vector<std::string> order;
    std::map<std::string, std::vector<pugi::xml_node>> byName;
    for (const pugi::xml_node &child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      auto &list = byName[child.name()];
      if (list.empty()) order.push_back(child.name());
      list.push_back(child);
    }
    if (order.empty()) {
      out_ += "{}";
      return;
    }
    out_ += "{\n";
    for (size_t i = 0; i < order.size(); ++i) {
      Indent(depth + 1);
      out_ += JsonString(order[i]);
      out_ += ": ";
      const auto &list = byName[order[i]];
      if (list.size() == 1) {
        WriteEntry(list.front(), depth + 1);
      } else {
        out_ += "[\n";
        for (size_t k = 0; k < list.size(); ++k) {
          Indent(depth + 2);
          WriteEntry(list[k], depth + 2);
          out_ += k + 1 < list.size() ? ",\n" : "\n";
        }
        Indent(depth + 1);
        out_ += "]";
      }
      out_ += i + 1 < order.size() ? ",\n" : "\n";
    }
    Indent(depth);
    out_ += "}";
  }

 private:
  void Indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, ' '); }

  void WriteEntry(const pugi::xml_node &node, int depth) {
    bool hasElements = false;
    for (const pugi::xml_node &child : node.children())
      if (child.type() == pugi::node_element) hasElements = true;
    if (hasElements) {
      out_ += "{\"type\": \"set\", \"value\": ";
      WriteSet(node, depth);
      out_ += "}";
      return;
    }
    const std::string type = DataType(node);
    const std::string text = node.text().get();
    std::string value;
    bool negative = false;
    if (type == "ui4" && IsInteger(text, false, 0xFFFFFFFFull, negative)) {
      value = text;
    } else if (type == "i4" && IsInteger(text, true, 0x7FFFFFFFull, negative)) {
      value = text;
    } else if (type == "boolean" && (text == "1" || text == "0" || text == "true" || text == "false")) {
      value = (text == "1" || text == "true") ? "true" : "false";
    } else if (type == "bin.base64") {
      value = JsonString(StripSpace(text));
    } else {
      value = JsonString(text);
    }
    out_ += "{\"type\": " + JsonString(type.empty() ? "string" : type) + ", \"value\": " + value + "}";
  }

  // The dt:dt attribute under whatever prefix the document binds to the
  // data-type namespace (dt in everything this system writes).
  static std::string DataType(const pugi::xml_node &node) {
    for (const pugi::xml_attribute &attr : node.attributes()) {
      const std::string name = attr.name();
      const size_t colon = name.find(':');
      if (colon == std::string::npos || name.substr(colon + 1) != "dt") continue;
      const std::string prefix = name.substr(0, colon);
      if (NamespaceOf(node, prefix) == kDtNamespace) return attr.value();
    }
    return std::string();
  }

  static std::string NamespaceOf(pugi::xml_node node, const std::string &prefix) {
    const std::string declaration = "xmlns:" + prefix;
    for (; node; node = node.parent()) {
      pugi::xml_attribute attr = node.attribute(declaration.c_str());
      if (attr) return attr.value();
    }
    // An unbound dt prefix is still read as the data type, as the reader does
    // for documents cut out of a larger one.
    return prefix == "dt" ? kDtNamespace : std::string();
  }

  std::string &out_;
};

}  // namespace

std::string JsonString(const std::string &text) {
  static const char *const kHex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  out += "\"";
  return out;
}

bool XmlToTypedJson(const std::string &xml, std::string &json, std::string &why) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(
      xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  if (!parsed || !doc.document_element()) {
    why = parsed ? "no root element" : parsed.description();
    return false;
  }
  json.clear();
  JsonWriter(json).WriteSet(doc.document_element(), 0);
  json += "\n";
  return true;
}

}  // namespace qzctl
