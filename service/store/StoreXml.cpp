/*
 * Converts store content to and from one XML document built from property sets, and converts
 * single values between ValueRecord and typed property entries. ContentToXml builds a root holding
 * a format number and three sections of nested sets, then serialises it. ContentFromXml parses the
 * document back, checking every entry as it goes and stopping at the first bad one. PutValue and
 * ValueFromProperty carry single values in both directions, and IsValidValueKey limits value keys
 * to names that XML accepts.
 */
#include "store/StoreXml.h"

#include <set>
#include <tuple>

#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "platform/TextConv.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using PropertySets::CPropertyValue;

namespace {

// Written as the root's Format entry; ContentFromXml refuses any document whose Format is absent
// or differs.
constexpr uint32_t kFormat = 1;

std::u16string W(const std::string &s) { return qz::Utf8ToUtf16(s); }

// Only an entry stored as a 32-bit unsigned counts; a missing key or any other type gives false
// and leaves out unchanged.
bool GetU32(const CPropertySetPtr &set, const char *key, uint32_t &out) {
  const CPropertyValue *v = set->Find(key);
  if (!v || v->Type() != PropertySets::PS_TYPE_UINT32) return false;
  out = static_cast<uint32_t>(v->Integer());
  return true;
}

// Text as GetText finds it, converted from UTF-16 to UTF-8; when GetText fails, out keeps its
// earlier value.
bool GetUtf8(const CPropertySetPtr &set, const char *key, std::string &out) {
  std::u16string wide;
  if (!PropertySets::GetText(set, key, wide)) return false;
  out = qz::Utf16ToUtf8(wide);
  return true;
}

}  // namespace

bool IsValidValueKey(const std::string &key) {
  // The key must be 1 to 255 chars and start with a letter or underscore; later chars may also be
  // digits, '-' or '.'. For example, "_a.b-1" passes, while "1a" and "a b" fail.
  if (key.empty() || key.size() > 255) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(key[0])) return false;
  // OR-ing with 0x20 lowercases ASCII letters, so the check ignores case: "XmlKey" and "XMLdata"
  // are both refused.
  if (key.size() >= 3 && (key[0] | 0x20) == 'x' && (key[1] | 0x20) == 'm' && (key[2] | 0x20) == 'l')
    return false;  // reserved by XML
  for (char c : key)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  return true;
}

void PutValue(CPropertySet &set, const char *name, const ValueRecord &value) {
  switch (value.type) {
    case ValueType::kNumber:
      set.SetUInt32(name, value.number);
      break;
    case ValueType::kText:
      set.SetWString(name, W(value.text));
      break;
    // The text is parsed as RootXML; text that does not parse is written as an empty nested set
    // instead of failing.
    case ValueType::kSetXml: {
      CPropertySetPtr nested =
          PropertySets::XmlToPropertySetUtf8(value.text, PropertySets::kRootXml);
      set.SetPropertySet(name, nested ? nested : CPropertySet::Create());
      break;
    }
  }
}

bool ValueFromProperty(const CPropertyValue &property, ValueRecord &out) {
  switch (property.Type()) {
    case PropertySets::PS_TYPE_UINT32:
      out.type = ValueType::kNumber;
      out.number = static_cast<uint32_t>(property.Integer());
      // A record that earlier held a text value keeps no old text.
      out.text.clear();
      return true;
    case PropertySets::PS_TYPE_STRING:
      out.type = ValueType::kText;
      // Narrow text is taken byte for byte, while wide text is converted from UTF-16.
      out.text = property.Narrow();
      return true;
    case PropertySets::PS_TYPE_WSTRING:
    case PropertySets::PS_TYPE_WSTRING_PRESERVE:
      out.type = ValueType::kText;
      out.text = qz::Utf16ToUtf8(property.Wide());
      return true;
    case PropertySets::PS_TYPE_SET:
      out.type = ValueType::kSetXml;
      // Serialising the nested set can throw CSException, which is reported as a value that cannot
      // be read.
      try {
        out.text = PropertySets::PropertySetToXmlUtf8(property.NestedSet(), PropertySets::kRootXml);
      } catch (const CSException &) {
        return false;
      }
      return true;
    // Binary and any other property types have no ValueRecord form.
    default:
      return false;
  }
}

// The layout is a root holding Format and three sets: Objects keyed "T<table>_<id>", Icons keyed
// "Icon<id>", and Values keyed "Val<n>" in input order.
bool ContentToXml(const StoreContent &content, std::string &xml) {
  CPropertySetPtr root = CPropertySet::Create();
  root->SetUInt32("Format", kFormat);
  CPropertySetPtr objects = CPropertySet::Create();
  for (const ObjectRecord &r : content.objects) {
    CPropertySetPtr o = CPropertySet::Create();
    o->SetUInt32("Table", r.table);
    o->SetUInt32("ID", r.id);
    o->SetUInt32("SiteID", r.siteId);
    o->SetUInt32("Flags", r.flags);
    o->SetWString("Name", W(r.name));
    o->SetWString("Data", W(r.data));
    o->SetWString("AdminCreate", W(r.adminCreate));
    o->SetUInt32("TimeCreate", r.timeCreate);
    o->SetWString("AdminLastMod", W(r.adminLastMod));
    o->SetUInt32("TimeLastMod", r.timeLastMod);
    o->SetUInt32("ParentID", r.parentId);
    o->SetUInt32("Previous", r.previous);
    o->SetUInt32("IconID", r.iconId);
    o->SetUInt32("PubType", r.pubType);
    o->SetWString("SID", W(r.sid));
    // For example, table 3 and id 17 give the key "T3_17".
    objects->SetPropertySet(("T" + std::to_string(r.table) + "_" + std::to_string(r.id)).c_str(),
                            o);
  }
  CPropertySetPtr icons = CPropertySet::Create();
  for (const IconRecord &icon : content.icons) {
    CPropertySetPtr i = CPropertySet::Create();
    i->SetUInt32("ID", icon.id);
    i->SetWString("MD5", W(icon.md5));
    i->SetBinary("Data", icon.bytes.data(), static_cast<uint32_t>(icon.bytes.size()));
    icons->SetPropertySet(("Icon" + std::to_string(icon.id)).c_str(), i);
  }
  CPropertySetPtr values = CPropertySet::Create();
  // Values get no name from their own fields, so a running counter names them Val0, Val1, and so
  // on.
  size_t n = 0;
  for (const ValueRecord &v : content.values) {
    CPropertySetPtr e = CPropertySet::Create();
    e->SetUInt32("Table", v.table);
    e->SetUInt32("SiteID", v.siteId);
    e->SetWString("Key", W(v.key));
    PutValue(*e, "Value", v);
    values->SetPropertySet(("Val" + std::to_string(n++)).c_str(), e);
  }
  root->SetPropertySet("Objects", objects);
  root->SetPropertySet("Icons", icons);
  root->SetPropertySet("Values", values);
  // Only the final write can throw here (CSException) when the set cannot be written.
  try {
    xml = PropertySets::PropertySetToXmlUtf8(root, PropertySets::kRootXml);
  } catch (const CSException &) {
    return false;
  }
  return true;
}

bool ContentFromXml(const std::string &xml, StoreContent &content, std::string &why) {
  // Content is reset first, so after a failure it holds the records read before the bad entry.
  content = StoreContent();
  CPropertySetPtr root = PropertySets::XmlToPropertySetUtf8(xml, PropertySets::kRootXml);
  uint32_t format = 0;
  // A document that does not parse, has no Format, or has a Format other than 1 gets the same
  // message.
  if (!root || !GetU32(root, "Format", format) || format != kFormat) {
    why = "not an export of this service";
    return false;
  }
  CPropertySetPtr objects, icons, values;
  // Each section is optional; an absent one leaves its list empty.
  root->GetPropertySet("Objects", objects);
  root->GetPropertySet("Icons", icons);
  root->GetPropertySet("Values", values);

  std::set<std::pair<uint32_t, uint32_t>> objectKeys;
  if (objects) {
    for (const auto &entry : objects->GetEntries()) {
      const CPropertySetPtr &o = entry.second.NestedSet();
      ObjectRecord r;
      // Table and ID are required, and ID 0 and 0xFFFFFFFF are refused. A second entry with the
      // same pair also fails, e.g. two entries both with Table 3 and ID 17.
      if (!o || !GetU32(o, "Table", r.table) || !GetU32(o, "ID", r.id) || r.id == 0 ||
          r.id == 0xFFFFFFFF || !objectKeys.insert({r.table, r.id}).second) {
        why = "bad object entry " + entry.first;
        return false;
      }
      // The remaining fields are optional; a missing or mistyped one keeps the ObjectRecord
      // default.
      GetU32(o, "SiteID", r.siteId);
      GetU32(o, "Flags", r.flags);
      GetUtf8(o, "Name", r.name);
      GetUtf8(o, "Data", r.data);
      GetUtf8(o, "AdminCreate", r.adminCreate);
      GetU32(o, "TimeCreate", r.timeCreate);
      GetUtf8(o, "AdminLastMod", r.adminLastMod);
      GetU32(o, "TimeLastMod", r.timeLastMod);
      GetU32(o, "ParentID", r.parentId);
      GetU32(o, "Previous", r.previous);
      GetU32(o, "IconID", r.iconId);
      GetU32(o, "PubType", r.pubType);
      GetUtf8(o, "SID", r.sid);
      content.objects.push_back(std::move(r));
    }
  }
  std::set<uint32_t> iconIds;
  std::set<std::string> iconHashes;
  if (icons) {
    for (const auto &entry : icons->GetEntries()) {
      const CPropertySetPtr &i = entry.second.NestedSet();
      IconRecord icon;
      const uint8_t *bytes = nullptr;
      uint32_t length = 0;
      // The icon ID must be non-zero and unique, and Data must be a non-empty binary.
      if (!i || !GetU32(i, "ID", icon.id) || icon.id == 0 || !iconIds.insert(icon.id).second ||
          !i->GetBinary("Data", bytes, length) || !bytes || length == 0) {
        why = "bad icon entry " + entry.first;
        return false;
      }
      icon.bytes.assign(reinterpret_cast<const char *>(bytes), length);
      // The hash is recomputed: a file cannot make two icons claim one MD5.
      if (!IconMd5Hex(icon.bytes, icon.md5) || !iconHashes.insert(icon.md5).second) {
        why = "duplicate icon entry " + entry.first;
        return false;
      }
      content.icons.push_back(std::move(icon));
    }
  }
  std::set<std::tuple<uint32_t, uint32_t, std::string>> valueKeys;
  if (values) {
    for (const auto &entry : values->GetEntries()) {
      const CPropertySetPtr &e = entry.second.NestedSet();
      ValueRecord v;
      // Value is looked up first so that ValueFromProperty can run inside the single check below.
      const CPropertyValue *value = e ? e->Find("Value") : nullptr;
      if (!e || !GetU32(e, "Table", v.table) || !GetU32(e, "SiteID", v.siteId) ||
          !GetUtf8(e, "Key", v.key) || !IsValidValueKey(v.key) || !value ||
          !ValueFromProperty(*value, v) || !valueKeys.insert({v.table, v.siteId, v.key}).second) {
        why = "bad value entry " + entry.first;
        return false;
      }
      content.values.push_back(std::move(v));
    }
  }
  // Each entry has been checked on its own; references between records, such as ParentID or
  // IconID, are not checked.
  return true;
}

}  // namespace qzsettd
