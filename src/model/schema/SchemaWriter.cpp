/*
 * Turns each default object of the object model into a JSON description of its keys, adds the list
 * of storage tables, and collects every mismatch between the model and the annotations as a
 * problem text. BuildSchema first builds all defaults, then for each object type or published kind
 * it makes an ObjectModel and passes it to DescribeObject. An ObjectModel pairs a builder of fresh
 * defaults with a rewriter, and the rewriter is kept only when the model reads the default form.
 * DescribeSet walks the entries of a set and pushes each name onto one shared path. DescribeKey
 * picks the key's kind from its annotation or its value, recurses into nested sets, and probes
 * unsigned 32-bit numbers for their limits. ObjectContext carries the annotations, the problem
 * list and the element depth through that recursion.
 */
#include "SchemaWriter.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "LimitProbe.h"
#include "core/Base64.h"
#include "model/DefaultObjects.h"
#include "model/Exchange.h"
#include "model/PubDefaults.h"
#include "platform/TextConv.h"
#include "qzsett/Tables.h"

namespace qz::schema {
namespace {

using PropertySets::CPropertySet;
using PropertySets::CPropertyValue;

// Maps a value type to the schema's type name. Any type not listed, the narrow and wide text types
// among them, is named "string".
const char *TypeName(PropertySets::PS_TYPE type) {
  switch (type) {
    case PropertySets::PS_TYPE_SET:
      return "set";
    case PropertySets::PS_TYPE_UINT32:
      return "ui4";
    case PropertySets::PS_TYPE_INT32:
      return "i4";
    case PropertySets::PS_TYPE_UINT64:
      return "ui8";
    case PropertySets::PS_TYPE_BINARY:
      return "bin.base64";
    default:
      return "string";
  }
}

// Narrow text is taken as it is. Any other type is read as wide text and converted to UTF-8.
std::string Text(const CPropertyValue &value) {
  if (value.Type() == PropertySets::PS_TYPE_STRING) return std::string(value.Narrow());
  return Utf16ToUtf8(value.Wide());
}

// Returns the default as the schema shows it. Signed and unsigned 32-bit numbers stay JSON
// numbers, 64-bit numbers become decimal strings and binary values become base64 text. Everything
// else goes through Text.
Json DefaultOf(const CPropertyValue &value) {
  switch (value.Type()) {
    case PropertySets::PS_TYPE_UINT32:
      return static_cast<uint32_t>(value.Integer());
    case PropertySets::PS_TYPE_INT32:
      return static_cast<int32_t>(value.Integer());
    case PropertySets::PS_TYPE_UINT64:
      // A decimal string keeps all 64 bits. A JSON reader that parses numbers as doubles would
      // round values above 2^53.
      return std::to_string(value.Integer());
    case PropertySets::PS_TYPE_BINARY: {
      const auto &blob = value.Blob();
      const uint32_t size = blob ? blob->Size() : 0;
      // The buffer is one byte longer than EncodedSize, and pop_back removes that byte again, so
      // the text keeps exactly the encoded length. A null blob is encoded as size 0.
      std::string text(PropertySets::base64::EncodedSize(size) + 1, '\0');
      PropertySets::base64::Encode(blob ? blob->Data() : nullptr, size, text.data());
      text.pop_back();
      return text;
    }
    default:
      return Text(value);
  }
}

// A list's template descriptor: "ObjectName" and an element type code in "ObjectType".
bool IsDescriptor(const CPropertySetPtr &set) {
  if (!set) return false;
  const CPropertyValue *type = set->Find("ObjectType");
  const CPropertyValue *name = set->Find("ObjectName");
  // Both keys must exist. The type code must be an unsigned 32-bit value no smaller than
  // kElementUInt32, and the name must not be a nested set.
  return type && name && type->Type() == PropertySets::PS_TYPE_UINT32 &&
         type->Integer() >= model::kElementUInt32 && name->Type() != PropertySets::PS_TYPE_SET;
}

// A list of blocks whose descriptor sits beside its sample elements, named by
// the element name it gives. (A list of numbers or texts in a block has a
// descriptor named by its own key, which this is not.)
CPropertySetPtr InsideDescriptor(const CPropertySetPtr &set) {
  if (!set) return CPropertySetPtr();
  // Takes the first nested descriptor whose ObjectName equals the entry's own key. Descriptors of
  // number or text elements are skipped. With no match, a null pointer is returned.
  for (const auto &[name, value] : set->GetEntries()) {
    if (value.Type() != PropertySets::PS_TYPE_SET || !IsDescriptor(value.NestedSet())) continue;
    const uint64_t type = value.NestedSet()->Find("ObjectType")->Integer();
    if (type == model::kElementUInt32 || type == model::kElementInt ||
        type == model::kElementString)
      continue;
    std::u16string element;
    PropertySets::GetText(value.NestedSet(), "ObjectName", element);
    if (Utf16ToUtf8(element) == name) return value.NestedSet();
  }
  return CPropertySetPtr();
}

// Joins the names with "/", so {"Sites", "Host"} gives "Sites/Host" and an empty path gives "".
std::string Join(const std::vector<std::string> &path) {
  std::string text;
  for (const std::string &name : path) text += (text.empty() ? "" : "/") + name;
  return text;
}

// Holds the state shared by the recursion over one object. annotations and problems are references
// to BuildSchema's own, so problems pushed here reach its result.
struct ObjectContext {
  Annotations &annotations;
  const ObjectNote *note;
  ObjectModel model;
  std::string where;  // "object type 1" in messages
  time_t builtAt;     // when the default was built (time values count from it)
  std::vector<std::string> &problems;
  // Inside a list's sample element: the model may file the element under
  // another number when it writes it back, so a value that seems fixed
  // (the site id of a per-site block) is not taken as computed.
  int elementDepth = 0;
};

// How the children of a set are described.
enum class Children { Settings, ListEntries, Descriptor };

// Declared ahead of its definition because DescribeKey and DescribeSet call each other.
Json DescribeSet(ObjectContext &c, const CPropertySetPtr &set, std::vector<std::string> &path,
                 Children children);

// Describes a list from its descriptor: the element name, the type code, what the elements hold
// and how they are encoded. Numbers named "item" are encoded as items and other numbers as
// indexed. Text lists are probed at listPath for their separator. Pool-member lists collect type
// codes from ObjectType0000, ObjectType0001 and so on until the first missing key, plus
// ObjectTypeDef if it is present.
Json ListInfo(ObjectContext &c, const CPropertySetPtr &descriptor,
              const std::vector<std::string> &listPath) {
  Json list = Json::object();
  const uint32_t type = static_cast<uint32_t>(descriptor->Find("ObjectType")->Integer());
  std::u16string name;
  PropertySets::GetText(descriptor, "ObjectName", name);
  list["element"] = Utf16ToUtf8(name);
  list["elementType"] = type;
  switch (type) {
    case model::kElementUInt32:
    case model::kElementInt:
      list["holds"] = type == model::kElementUInt32 ? "numbers" : "signed numbers";
      // "item_0", "item_1", ... or "Key0001" = {"Key" = n}, ...
      list["encoding"] = name == u"item" ? "items" : "indexed";
      break;
    case model::kElementString: {
      list["holds"] = "texts";
      list["encoding"] = "joined";
      // Unknown when the model cannot be probed (see ReadsDefaultForm).
      const std::string separator = ProbeSeparator(c.model, listPath);
      // An empty separator counts as a problem only when a rewriter exists. Without one the probe
      // cannot learn anything, so the empty result says nothing.
      if (!separator.empty())
        list["separator"] = separator;
      else if (c.model.rewrite)
        c.problems.push_back(c.where + " " + Join(listPath) + ": no separator came back");
      break;
    }
    case model::kElementPoolMemberList: {
      list["holds"] = "objects";
      list["encoding"] = "typed";
      std::u16string kindKey;
      PropertySets::GetText(descriptor, "ObjectTypeStr", kindKey);
      list["kindKey"] = Utf16ToUtf8(kindKey);
      Json kinds = Json::array();
      for (uint32_t i = 0;; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "ObjectType%04u", i);
        uint32_t code = 0;
        if (!descriptor->GetUInt32(key, code)) break;
        kinds.push_back(code);
      }
      list["elementTypes"] = kinds;
      uint32_t fallback = 0;
      if (descriptor->GetUInt32("ObjectTypeDef", fallback)) list["defaultElementType"] = fallback;
      break;
    }
    default:
      list["holds"] = "objects";
      list["encoding"] = "numbered";
      break;
  }
  return list;
}

// Checks whether an annotated kind fits the value's type. Numbers take flag, number or choice;
// binaries take binary or password; sets take block, list, element or descriptor; any other type
// takes text or time. "descriptor" is accepted for every type.
bool CheckKind(const std::string &kind, PropertySets::PS_TYPE type) {
  if (kind == "descriptor") return true;
  switch (type) {
    case PropertySets::PS_TYPE_UINT32:
    case PropertySets::PS_TYPE_INT32:
    case PropertySets::PS_TYPE_UINT64:
      return kind == "flag" || kind == "number" || kind == "choice";
    case PropertySets::PS_TYPE_BINARY:
      return kind == "binary" || kind == "password";
    case PropertySets::PS_TYPE_SET:
      return kind == "block" || kind == "list" || kind == "element" || kind == "descriptor";
    default:
      return kind == "text" || kind == "time";
  }
}

// Builds the JSON entry of one key; path already ends with name. The kind comes from the
// annotation, except that keys inside a descriptor are always "descriptor". Without an annotated
// kind, it is guessed from the value. Sets recurse through DescribeSet, times get an offset
// instead of a default, and unsigned 32-bit numbers outside descriptors are probed for their
// limits.
Json DescribeKey(ObjectContext &c, const std::string &name, const CPropertyValue &value,
                 std::vector<std::string> &path, Children context) {
  const std::string pathText = Join(path);
  const std::string where = c.where + " " + pathText;
  KeyNote note;
  std::string why;
  // When the note lookup fails, only the reason is recorded; the key is still described.
  if (!c.annotations.Note(c.note, pathText, note, why)) c.problems.push_back(why);

  const PropertySets::PS_TYPE type = value.Type();
  const bool isSet = type == PropertySets::PS_TYPE_SET;
  const CPropertySetPtr child = isSet ? value.NestedSet() : CPropertySetPtr();
  std::string kind = note.kind;
  if (context == Children::Descriptor) {
    kind = "descriptor";
  } else if (kind.empty()) {
    // A set that carries a descriptor, either directly or beside its elements, is a list. Any
    // other set is an element when it sits among a list's entries, and a block elsewhere.
    if (isSet && (IsDescriptor(child) || InsideDescriptor(child)))
      kind = "list";
    else if (isSet && context == Children::ListEntries)
      kind = "element";
    else if (isSet)
      kind = "block";
    else if (type == PropertySets::PS_TYPE_BINARY)
      kind = "binary";
    else if (type == PropertySets::PS_TYPE_STRING || type == PropertySets::PS_TYPE_WSTRING ||
             type == PropertySets::PS_TYPE_WSTRING_PRESERVE)
      kind = "text";
    else
      kind = "number";
  }
  if (!CheckKind(kind, type)) c.problems.push_back(where + ": kind " + kind + " does not fit");

  Json entry = Json::object();
  entry["key"] = name;
  // Without an annotated label, one is made from the key, for example "URLRedir" becomes "URL
  // redir".
  entry["label"] = note.label.empty() ? ReadableLabel(name) : note.label;
  if (!note.help.empty()) entry["help"] = note.help;
  // Objects marked complete need a written label and help for every key except those inside
  // descriptors.
  if (c.note && c.note->complete && kind != "descriptor" &&
      (note.label.empty() || note.help.empty()))
    c.problems.push_back(where + ": needs a written label and help");
  entry["type"] = TypeName(type);
  entry["kind"] = kind;

  if (isSet) {
    Children inner = Children::Settings;
    if (kind == "descriptor") inner = Children::Descriptor;
    // If the list's set is itself the descriptor, its keys are described as descriptor keys.
    // Otherwise the descriptor sits among sample elements, and the entries are described as list
    // entries.
    if (kind == "list") {
      CPropertySetPtr descriptor;
      if (IsDescriptor(child)) {
        descriptor = child;
        inner = Children::Descriptor;
      } else {
        descriptor = InsideDescriptor(child);
        inner = Children::ListEntries;
      }
      if (descriptor) entry["list"] = ListInfo(c, descriptor, path);
    }
    // The depth is raised only while an element's keys are described and restored afterwards. This
    // keeps computed flags off every key nested in any element.
    if (kind == "element") ++c.elementDepth;
    entry["keys"] = DescribeSet(c, child, path, inner);
    if (kind == "element") --c.elementDepth;
    return entry;
  }

  // The "0" prefix makes an empty text parse as 0. The offset is rounded to whole minutes: a value
  // 125 seconds after builtAt gives 125 / 60 = 2.08, which rounds to 2, so the entry gets 120.
  if (kind == "time") {
    // A time the default takes when it is built: the offset from then.
    const double offset = std::stod("0" + Text(value)) - static_cast<double>(c.builtAt);
    entry["default"] = nullptr;
    entry["defaultFromNow"] = static_cast<int64_t>(std::llround(offset / 60.0) * 60);
    return entry;
  }
  entry["default"] = DefaultOf(value);
  // A choice must list its values. Values given for any other kind are a problem, but the default
  // is still written.
  if (kind == "choice") {
    if (!note.values.is_array() || note.values.empty())
      c.problems.push_back(where + ": a choice needs its values");
    entry["values"] = note.values;
  } else if (!note.values.is_null()) {
    c.problems.push_back(where + ": values given for kind " + kind);
  }
  // computed is written only at element depth 0. min and max are written at any depth where the
  // probe finds them.
  if (type == PropertySets::PS_TYPE_UINT32 && context != Children::Descriptor) {
    const NumberLimits limits = ProbeNumber(c.model, path);
    if (limits.computed && c.elementDepth == 0) entry["computed"] = true;
    if (limits.min) entry["min"] = *limits.min;
    if (limits.max) entry["max"] = *limits.max;
  }
  return entry;
}

// Describes the entries in GetEntries order. Each name is pushed onto path for the call and popped
// afterwards, so path always names the key being described. A null set gives an empty array.
Json DescribeSet(ObjectContext &c, const CPropertySetPtr &set, std::vector<std::string> &path,
                 Children children) {
  Json keys = Json::array();
  if (!set) return keys;
  for (const auto &[name, value] : set->GetEntries()) {
    Children context = children;
    // In a list, the descriptor among the sample elements is described as one.
    if (children == Children::ListEntries && value.Type() == PropertySets::PS_TYPE_SET &&
        IsDescriptor(value.NestedSet()))
      context = Children::Descriptor;
    path.push_back(name);
    keys.push_back(DescribeKey(c, name, value, path, context));
    path.pop_back();
  }
  return keys;
}

Json DescribeObject(Annotations &annotations, const ObjectNote *note, const char *numberField,
                    uint32_t number, const CPropertySetPtr &defaults, time_t builtAt,
                    ObjectModel model, const std::string &where,
                    std::vector<std::string> &problems) {
  Json object = Json::object();
  object[numberField] = number;
  // An object with no annotation is still described, named by its number and labelled with where,
  // and the missing annotation is recorded as a problem.
  if (!note) {
    problems.push_back(where + ": no name and label in the annotations");
    object["name"] = std::to_string(number);
    object["label"] = where;
  } else {
    object["name"] = note->name;
    object["label"] = note->label;
    if (!note->help.empty()) object["help"] = note->help;
  }
  ObjectContext context{annotations, note, std::move(model), where, builtAt, problems};
  std::vector<std::string> path;
  object["keys"] = DescribeSet(context, defaults, path, Children::Settings);
  return object;
}

// Formats a value as eight upper-case hex digits, for example 0x10000 gives "0x00010000".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

std::string ReadableLabel(const std::string &key) {
  // Words: runs split at '_', before an upper-case letter that follows a
  // lower-case one, and before the last capital of a capital run that a
  // lower-case letter follows ("URLRedir" -> "URL", "Redir").
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < key.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(key[i]);
    const unsigned char before = i ? static_cast<unsigned char>(key[i - 1]) : 0;
    const unsigned char after = i + 1 < key.size() ? static_cast<unsigned char>(key[i + 1]) : 0;
    if (ch == '_' || ch == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    // Tracing "MaxSessions": at 'S' the word is "Max" and the letter before is lower-case, so the
    // word is split. A digit before a capital also splits: "Port2Host" gives "Port2" and "Host".
    const bool split = std::isupper(ch) && !word.empty() &&
                       (std::islower(before) || std::isdigit(before) ||
                        (std::isupper(before) && std::islower(after)));
    if (split) {
      words.push_back(word);
      word.clear();
    }
    word += static_cast<char>(ch);
  }
  if (!word.empty()) words.push_back(word);
  std::string label;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string w = words[i];
    // Words of two or more characters that are all capitals or digits keep their case. Other words
    // after the first lose their initial capital, and the first word's initial is always raised.
    // So "RD_SYSTEM" gives "RD SYSTEM" and "max_sessions" gives "Max sessions".
    const bool acronym = w.size() > 1 && std::all_of(w.begin(), w.end(), [](unsigned char ch) {
                           return std::isupper(ch) || std::isdigit(ch);
                         });
    if (i > 0 && !acronym) w[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[0])));
    if (i == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    label += (i ? " " : "") + w;
  }
  return label;
}

SchemaResult BuildSchema(Annotations &annotations) {
  SchemaResult result;
  struct Built {
    uint32_t number;
    CPropertySetPtr defaults;
    time_t builtAt;
  };
  // Every default is built before the model is probed: reading objects
  // moves process-wide counters that some defaults write.
  std::vector<Built> types, kinds;
  // builtAt is taken just before each default is built, so the time keys of that default are
  // measured from it.
  for (uint32_t type : model::DefaultObjectTypes()) {
    Built built{type, CPropertySet::Create(), std::time(nullptr)};
    model::BuildDefaultObject(type, std::u16string(), built.defaults);
    types.push_back(built);
  }
  for (uint32_t kind : model::PubDefaultKinds()) {
    Built built{kind, CPropertySet::Create(), std::time(nullptr)};
    model::BuildPubDefaultObject(kind, built.defaults);
    kinds.push_back(built);
  }

  Json objectTypes = Json::array();
  for (const Built &built : types) {
    const uint32_t type = built.number;
    // The builder makes a new default on every call, so probing never touches built.defaults.
    ObjectModel model{[type] {
                        CPropertySetPtr set = CPropertySet::Create();
                        model::BuildDefaultObject(type, std::u16string(), set);
                        return set;
                      },
                      nullptr};
    CPropertySetPtr probe;
    // A rewriter is attached only if the model accepts an empty set for this type.
    if (model::RewriteObject(type, CPropertySet::Create(), probe))
      model.rewrite = [type](const CPropertySetPtr &in, CPropertySetPtr &out) {
        return model::RewriteObject(type, in, out);
      };
    // An object whose default form the model does not read loses its rewriter. Probes then learn
    // no limits and raise no separator problems.
    if (!ReadsDefaultForm(model)) model.rewrite = nullptr;
    // Types above 0xFFFF are named in hex in messages, for example "object type 0x00010000".
    objectTypes.push_back(DescribeObject(
        annotations, annotations.ObjectType(type), "type", type, built.defaults, built.builtAt,
        std::move(model), "object type " + (type > 0xFFFF ? Hex(type) : std::to_string(type)),
        result.problems));
  }
  Json publishedKinds = Json::array();
  for (const Built &built : kinds) {
    const uint32_t kind = built.number;
    // Published kinds always start with a rewriter, then face the same default-form check as
    // object types.
    ObjectModel model{[kind] {
                        CPropertySetPtr set = CPropertySet::Create();
                        model::BuildPubDefaultObject(kind, set);
                        return set;
                      },
                      [kind](const CPropertySetPtr &in, CPropertySetPtr &out) {
                        return model::RewritePubObject(kind, in, out);
                      }};
    if (!ReadsDefaultForm(model)) model.rewrite = nullptr;
    publishedKinds.push_back(DescribeObject(
        annotations, annotations.PublishedKind(kind), "kind", kind, built.defaults, built.builtAt,
        std::move(model), "published kind " + std::to_string(kind), result.problems));
  }
  // Annotations that matched no described key are reported only after every object is done,
  // because only then is every key known.
  for (const std::string &unused : annotations.Unused())
    result.problems.push_back("annotation of no key: " + unused);

  Json tables = Json::array();
  // Copies each entry of kTables. objectType is written only when it is nonzero.
  for (const qzsett::TableInfo &info : qzsett::kTables) {
    Json table = Json::object();
    table["table"] = static_cast<uint32_t>(info.number);
    table["name"] = std::string(info.name);
    table["label"] = std::string(info.label);
    table["kind"] = std::string(qzsett::TableKindName(info.kind));
    if (info.objectType) table["objectType"] = info.objectType;
    tables.push_back(std::move(table));
  }

  Json &document = result.document;
  document["format"] = kSchemaFormat;
  document["about"] =
      "Every key of the default object of each object type (Sett_GetDefault) and published "
      "kind (Sett_GetPubDefault), and the tables objects are stored in: generated by "
      "qzsett_schema from the object model, include/qzsett/Tables.h and "
      "src/model/schema/annotations.json; docs/schema.md describes the fields.";
  document["tables"] = std::move(tables);
  document["objectTypes"] = std::move(objectTypes);
  document["publishedKinds"] = std::move(publishedKinds);
  return result;
}

}  // namespace qz::schema
