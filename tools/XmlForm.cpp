/*
 * Wraps pugixml to read and write the property-set XML the library exchanges. RecordMessage and
 * PrettyXml parse a text and, on failure, fall back to an empty string or to the unchanged input.
 * ResultDocument owns a document whose root declares the dt namespace. Each Add call appends one
 * child typed through a dt:dt attribute, and Text serialises the whole tree compactly without an
 * XML declaration.
 */
#include "XmlForm.h"

#include <pugixml.hpp>
#include <sstream>

#include "qzsett/RootXml.h"

namespace qzctl {
namespace {

constexpr const char *kDtNamespace = "urn:schemas-microsoft-com:datatypes";
// Whitespace-only values (a string of blanks) must survive the round trip.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

bool HasElementChild(const pugi::xml_node &node) {
  for (const pugi::xml_node &child : node.children())
    if (child.type() == pugi::node_element) return true;
  return false;
}

}  // namespace

std::string RecordMessage(const std::string &xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), kParseFlags)) return std::string();
  // A missing root or a missing Msg child reads as empty text, because pugixml's null nodes return
  // an empty string.
  return doc.document_element().child("Msg").text().as_string();
}

std::string PrettyXml(const std::string &xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), kParseFlags, pugi::encoding_utf8) ||
      !doc.document_element())
    return xml;
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

struct ResultDocument::Impl {
  pugi::xml_document doc;
  pugi::xml_node root;

  // Each value becomes a direct child of the root, in call order. The type name goes in dt:dt and
  // the value is the element text.
  pugi::xml_node AddTyped(const char *name, const char *type, const std::string &text) {
    pugi::xml_node node = root.append_child(name);
    node.append_attribute("dt:dt") = type;
    node.text().set(text.c_str());
    return node;
  }
};

ResultDocument::ResultDocument() : impl_(new Impl) {
  impl_->root = impl_->doc.append_child(qzsett::kRootXml);
  impl_->root.append_attribute("xmlns:dt") = kDtNamespace;
}

ResultDocument::~ResultDocument() = default;

void ResultDocument::AddUInt32(const char *name, uint32_t value) {
  impl_->AddTyped(name, "ui4", std::to_string(value));
}

void ResultDocument::AddInt32(const char *name, int32_t value) {
  impl_->AddTyped(name, "i4", std::to_string(value));
}

void ResultDocument::AddUInt64(const char *name, uint64_t value) {
  impl_->AddTyped(name, "ui8", std::to_string(value));
}

void ResultDocument::AddString(const char *name, const std::string &value) {
  impl_->AddTyped(name, "string", value);
}

void ResultDocument::AddSettings(const char *name, const std::string &xml) {
  pugi::xml_document data;
  const bool parsed = data.load_buffer(xml.data(), xml.size(), kParseFlags, pugi::encoding_utf8);
  pugi::xml_node dataRoot = data.document_element();
  // Falls back to a plain string when the text does not parse, has no root, or has a root holding
  // only text, such as "<RootXML>abc</RootXML>".
  if (!parsed || !dataRoot || !HasElementChild(dataRoot)) {
    impl_->AddTyped(name, "string", xml);
    return;
  }
  pugi::xml_node nested = impl_->root.append_child(name);
  // Only element children are copied under the new node. The source root's own name, its
  // attributes and any text between the entries are dropped.
  for (const pugi::xml_node &child : dataRoot.children())
    if (child.type() == pugi::node_element) nested.append_copy(child);
}

std::string ResultDocument::Text() const {
  std::ostringstream out;
  impl_->doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

}  // namespace qzctl
