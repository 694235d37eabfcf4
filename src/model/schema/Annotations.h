// What the object model cannot say about its keys, written for
// administrators in annotations.json beside this generator: the names and
// labels of the object types, and per key its label, help line, whether a
// number is an on/off flag or one of named values, and for a few keys what
// their text holds.
//
// The file has three parts:
//   "keys"           by key name or path, for every object type
//   "objectTypes"    by type number of the defaults export: "name", "label",
//                    "help", "complete" and "keys" of that type
//   "publishedKinds" by published kind, the same fields
// A key's annotation is merged from the most general to the most specific:
// the shared entry of its name, the shared entry of its path ("A/B/Key"),
// the type's entry of its name, the type's entry of its path.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qz::schema {

using Json = nlohmann::ordered_json;

struct KeyNote {
  std::string label;
  std::string help;
  std::string kind;  // "" lets the generator choose from the value's type
  Json values;       // array of {"value", "label"} for kind "choice"
};

struct ObjectNote {
  std::string name;  // lower-case words joined by '-': what tools accept
  std::string label;
  std::string help;
  bool complete = false;  // every key must carry a written label and help
  std::map<std::string, Json> keys;
};

class Annotations {
 public:
  // False, with why, when the text is not the file's JSON shape.
  bool Load(const std::string &text, std::string &why);

  // Null when the file says nothing about the object.
  const ObjectNote *ObjectType(uint32_t type) const;
  const ObjectNote *PublishedKind(uint32_t kind) const;

  // The merged annotation of a key of an object; records that the entries it
  // used were used, so that Unused() can name stale ones. False, with why,
  // when an entry is malformed.
  bool Note(const ObjectNote *object, const std::string &path, KeyNote &note, std::string &why);

  // Entries no key of any object used: keys the model no longer has.
  std::vector<std::string> Unused() const;

 private:
  std::map<std::string, Json> m_shared;
  std::map<uint32_t, ObjectNote> m_types;
  std::map<uint32_t, ObjectNote> m_kinds;
  std::set<std::string> m_used;
};

}  // namespace qz::schema
