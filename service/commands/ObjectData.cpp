/*
 * Decides what an object may store: data passes when the property-set reader accepts it, or else
 * when pugixml finds only the empty root element that the reader returns no set for; a name passes
 * when it is valid UTF-8 holding no U+FFFD.
 */
#include "commands/ObjectData.h"

#include <pugixml.hpp>

#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "platform/TextConv.h"

namespace qzsettd {
namespace {

bool IsEmptySetDocument(const std::string &utf8) {
  if (utf8.find("<!DOCTYPE") != std::string::npos) return false;  // as the reader refuses it
  pugi::xml_document doc;
  const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
  if (!doc.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8)) return false;
  pugi::xml_node root;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    // A second top-level element means there is no single root, so the document cannot be the
    // empty set.
    if (root) return false;
    root = c;
  }
  if (!root || std::string(root.name()) != PropertySets::kRootXml) return false;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element || c.type() == pugi::node_pcdata ||
        c.type() == pugi::node_cdata)
      return false;
  return true;
}

}  // namespace

bool IsPropertySetXml(const std::string &utf8) {
  if (PropertySets::XmlToPropertySetUtf8(utf8, PropertySets::kRootXml)) return true;
  return IsEmptySetDocument(utf8);
}

bool IsStorableName(const std::string &utf8) {
  // The three bytes are U+FFFD encoded in UTF-8.
  return qz::IsValidUtf8(utf8) && utf8.find("\xEF\xBF\xBD") == std::string::npos;
}

}  // namespace qzsettd
