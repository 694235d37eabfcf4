/*
 * Turns a property-set XML document into the typed JSON form and lays that form out as text.
 * XmlToTypedValue parses the document with pugixml and hands the root to SetOf, which groups child
 * elements by name and converts each through EntryOf. EntryOf recurses into SetOf for an element
 * with child elements; otherwise it finds the data type through DataType and NamespaceOf and
 * converts the text. XmlToTypedJson writes the result with Layout and LayoutEntry, by hand, so
 * each type and value pair stays on one line.
 */
#include "JsonForm.h"

#include <map>
#include <pugixml.hpp>
#include <vector>

namespace qzctl {
namespace {

constexpr const char *kDtNamespace = "urn:schemas-microsoft-com:datatypes";

// Broken UTF-8 becomes U+FFFD instead of failing the whole document.
std::string Dump(const Json &value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A number text that fits the type, or nothing (the text is kept as a string).
Json Number(const std::string &text, bool allowMinus, uint64_t limit) {
  size_t start = allowMinus && !text.empty() && text[0] == '-' ? 1 : 0;
  // Twenty characters is the length of the largest uint64 value; longer or empty digit strings,
  // such as an empty ui4, stay strings.
  if (start >= text.size() || text.size() - start > 20) return Json();
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return Json();
  // Parsed without exceptions; twenty digits beyond uint64 come back as a float, fail the unsigned
  // check and so stay a string.
  const Json parsed = Json::parse(text.substr(start), nullptr, false);
  if (!parsed.is_number_unsigned()) return Json();
  const uint64_t magnitude = parsed.get<uint64_t>();
  if (start) {
    if (magnitude > limit + 1) return Json();
    // Negating magnitude - 1 and then subtracting 1 stays inside int64. For i4 the limit + 1 case
    // is "-2147483648": magnitude 2147483648 gives -2147483647 - 1.
    return -static_cast<int64_t>(magnitude - 1) - 1;
  }
  if (magnitude > limit) return Json();
  return magnitude;
}

std::string StripSpace(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

std::string NamespaceOf(pugi::xml_node node, const std::string &prefix) {
  const std::string declaration = "xmlns:" + prefix;
  // Walks up through the ancestors, so a declaration on the root applies to every element below
  // it.
  for (; node; node = node.parent()) {
    pugi::xml_attribute attr = node.attribute(declaration.c_str());
    if (attr) return attr.value();
  }
  // An unbound dt prefix is still read as the data type, as the reader does
  // for documents cut out of a larger one.
  return prefix == "dt" ? kDtNamespace : std::string();
}

// The dt:dt attribute under whatever prefix the document binds to the
// data-type namespace (dt in everything this system writes).
std::string DataType(const pugi::xml_node &node) {
  for (const pugi::xml_attribute &attr : node.attributes()) {
    const std::string name = attr.name();
    const size_t colon = name.find(':');
    // Any prefix counts when it is bound to the data-type namespace; "b:dt" with xmlns:b bound to
    // it is read like "dt:dt".
    if (colon == std::string::npos || name.substr(colon + 1) != "dt") continue;
    const std::string prefix = name.substr(0, colon);
    if (NamespaceOf(node, prefix) == kDtNamespace) return attr.value();
  }
  return std::string();
}

Json SetOf(const pugi::xml_node &node);

Json EntryOf(const pugi::xml_node &node) {
  bool hasElements = false;
  for (const pugi::xml_node &child : node.children())
    if (child.type() == pugi::node_element) hasElements = true;
  Json entry = Json::object();
  if (hasElements) {
    entry["type"] = "set";
    entry["value"] = SetOf(node);
    return entry;
  }
  const std::string type = DataType(node);
  const std::string text = node.text().get();
  Json value;
  if (type == "ui4") value = Number(text, false, 0xFFFFFFFFull);
  if (type == "i4") value = Number(text, true, 0x7FFFFFFFull);
  // Other boolean texts, such as "yes", stay strings through the fallback below.
  if (type == "boolean" && (text == "1" || text == "0" || text == "true" || text == "false"))
    value = text == "1" || text == "true";
  if (type == "bin.base64") value = StripSpace(text);
  // A null value means no conversion applied or the text did not fit, so ui8 and every other type
  // keep their text.
  if (value.is_null()) value = text;
  entry["type"] = type.empty() ? "string" : type;
  entry["value"] = std::move(value);
  return entry;
}

// Children by name in the order of their first appearance; a name that
// occurs more than once holds an array.
Json SetOf(const pugi::xml_node &node) {
  Json set = Json::object();
  for (const pugi::xml_node &child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    Json entry = EntryOf(child);
    const auto found = set.find(child.name());
    if (found == set.end()) {
      set[child.name()] = std::move(entry);
    } else {
      // A second occurrence turns the first entry into an array. For children a, b, a the result
      // is {"a": [first, third], "b": second}, in order of first appearance.
      if (!found->is_array()) *found = Json::array({std::move(*found)});
      found->push_back(std::move(entry));
    }
  }
  return set;
}

// One line per entry, nested sets indented by two.
void Layout(const Json &set, int depth, std::string &out);

void LayoutEntry(const Json &entry, int depth, std::string &out) {
  if (entry["type"] == "set") {
    out += "{\"type\": \"set\", \"value\": ";
    // A nested set is written inline after its "value" key; the depth it gets sets the indent of
    // its members.
    Layout(entry["value"], depth, out);
    out += "}";
    return;
  }
  out += "{\"type\": " + Dump(entry["type"]) + ", \"value\": " + Dump(entry["value"]) + "}";
}

void Layout(const Json &set, int depth, std::string &out) {
  if (set.empty()) {
    out += "{}";
    return;
  }
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out += "{\n";
  size_t i = 0;
  for (const auto &[name, entry] : set.items()) {
    out += indent + "  " + Dump(name) + ": ";
    if (entry.is_array()) {
      out += "[\n";
      for (size_t k = 0; k < entry.size(); ++k) {
        out += indent + "    ";
        // Array items sit one level deeper than plain members, so they get depth + 2.
        LayoutEntry(entry[k], depth + 2, out);
        out += k + 1 < entry.size() ? ",\n" : "\n";
      }
      out += indent + "  ]";
    } else {
      LayoutEntry(entry, depth + 1, out);
    }
    // A comma follows every member except the last.
    out += ++i < set.size() ? ",\n" : "\n";
  }
  out += indent + "}";
}

}  // namespace

std::string JsonString(const std::string &text) { return Dump(Json(text)); }

bool XmlToTypedValue(const std::string &xml, Json &value, std::string &why) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                      pugi::encoding_utf8);
  if (!parsed || !doc.document_element()) {
    // An empty document parses but has no root element.
    why = parsed ? "no root element" : parsed.description();
    return false;
  }
  value = SetOf(doc.document_element());
  return true;
}

bool XmlToTypedJson(const std::string &xml, std::string &json, std::string &why) {
  Json value;
  if (!XmlToTypedValue(xml, value, why)) return false;
  json.clear();
  Layout(value, 0, json);
  json += "\n";
  return true;
}

}  // namespace qzctl
