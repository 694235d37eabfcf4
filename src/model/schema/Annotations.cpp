/*
 * Loads the annotations JSON into shared key entries and into per-object notes for type numbers
 * and published kinds, checking its shape along the way, and answers lookups on them. Note merges
 * a key's entries in a fixed order: shared ones before the object's, and the last name before the
 * full path, so later entries override earlier fields. Note also records each entry it touches.
 * Unused reports the entries never recorded, so it is meaningful only after Note has run for every
 * key of every object.
 */
#include "Annotations.h"

namespace qz::schema {
namespace {

// These are the field names allowed in a key entry and in an object entry, and the kinds a key may
// name. Anything else fails with a message.
const std::set<std::string> kKeyFields{"label", "help", "kind", "values"};
const std::set<std::string> kObjectFields{"name", "label", "help", "complete", "keys"};
const std::set<std::string> kKinds{"flag",   "number", "choice", "text",    "time",      "password",
                                   "binary", "block",  "list",   "element", "descriptor"};

bool ReadObjects(const Json &part, const char *what, std::map<uint32_t, ObjectNote> &out,
                 std::string &why) {
  if (!part.is_object()) {
    why = std::string(what) + " must be an object";
    return false;
  }
  for (const auto &[number, body] : part.items()) {
    const std::string where = std::string(what) + " " + number;
    size_t used = 0;
    unsigned long value = 0;
    try {
      // Base 0 takes decimal, 0x hex and leading-zero octal, so "16" and "0x10" name the same
      // object and the later one replaces the earlier. A non-number throws and leaves used at 0.
      value = std::stoul(number, &used, 0);
    } catch (const std::exception &) {
      used = 0;
    }
    // Requiring every character to be used rejects "12a", and the bound keeps the cast to uint32_t
    // below lossless.
    if (used != number.size() || value > 0xFFFFFFFFul || !body.is_object()) {
      why = where + ": a number with an object of fields";
      return false;
    }
    ObjectNote note;
    for (const auto &[field, content] : body.items()) {
      if (!kObjectFields.count(field)) {
        why = where + ": unknown field \"" + field + "\"";
        return false;
      }
    }
    // Unknown fields are reported before missing ones, so a misspelt "name" reads as an unknown
    // field.
    if (!body.contains("name") || !body["name"].is_string() || !body.contains("label") ||
        !body["label"].is_string()) {
      why = where + ": needs a \"name\" and a \"label\"";
      return false;
    }
    note.name = body["name"];
    note.label = body["label"];
    note.help = body.value("help", "");
    note.complete = body.value("complete", false);
    if (body.contains("keys")) {
      if (!body["keys"].is_object()) {
        why = where + ": \"keys\" must be an object";
        return false;
      }
      // Key entries are stored unchecked; Merge validates them only when Note reaches them.
      for (const auto &[path, entry] : body["keys"].items()) note.keys[path] = entry;
    }
    out[static_cast<uint32_t>(value)] = std::move(note);
  }
  return true;
}

// Lays entry's fields over note.
bool Merge(const Json &entry, const std::string &where, KeyNote &note, std::string &why) {
  if (!entry.is_object()) {
    why = where + ": an object of fields";
    return false;
  }
  // Fields are applied in entry order and only those present change the note, so a later, more
  // specific entry overrides just the fields it names.
  for (const auto &[field, content] : entry.items()) {
    if (!kKeyFields.count(field)) {
      why = where + ": unknown field \"" + field + "\"";
      return false;
    }
    if (field == "values") {
      if (!content.is_array()) {
        why = where + ": \"values\" must be an array of {\"value\", \"label\"}";
        return false;
      }
      for (const Json &value : content) {
        if (!value.is_object() || !value.contains("value") ||
            !value["value"].is_number_unsigned() || !value.contains("label") ||
            !value["label"].is_string()) {
          why = where + ": \"values\" must be an array of {\"value\", \"label\"}";
          return false;
        }
      }
      // The whole array replaces any earlier values rather than extending them.
      note.values = content;
      continue;
    }
    if (!content.is_string()) {
      why = where + ": \"" + field + "\" must be a text";
      return false;
    }
    if (field == "label") note.label = content;
    if (field == "help") note.help = content;
    if (field == "kind") {
      if (!kKinds.count(content)) {
        why = where + ": unknown kind \"" + content.get<std::string>() + "\"";
        return false;
      }
      note.kind = content;
    }
  }
  return true;
}

std::string LastName(const std::string &path) {
  const size_t slash = path.rfind('/');
  // "A/B/Key" gives "Key"; a path with no slash is its own last name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool Annotations::Load(const std::string &text, std::string &why) {
  // Parsing without exceptions turns bad text into a discarded value. Parts are handled in file
  // order, "about" is ignored, and an error leaves the earlier parts already loaded.
  const Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    why = "not a JSON object";
    return false;
  }
  for (const auto &[part, content] : root.items()) {
    if (part == "keys") {
      if (!content.is_object()) {
        why = "\"keys\" must be an object";
        return false;
      }
      for (const auto &[path, entry] : content.items()) m_shared[path] = entry;
    } else if (part == "objectTypes") {
      if (!ReadObjects(content, "object type", m_types, why)) return false;
    } else if (part == "publishedKinds") {
      if (!ReadObjects(content, "published kind", m_kinds, why)) return false;
    } else if (part != "about") {
      why = "unknown part \"" + part + "\"";
      return false;
    }
  }
  return true;
}

const ObjectNote *Annotations::ObjectType(uint32_t type) const {
  const auto found = m_types.find(type);
  return found == m_types.end() ? nullptr : &found->second;
}

const ObjectNote *Annotations::PublishedKind(uint32_t kind) const {
  const auto found = m_kinds.find(kind);
  return found == m_kinds.end() ? nullptr : &found->second;
}

bool Annotations::Note(const ObjectNote *object, const std::string &path, KeyNote &note,
                       std::string &why) {
  note = KeyNote();
  // Entries are looked up by last name, then by full path: "A/B/Key" tries "Key" then "A/B/Key",
  // while a plain name is tried once.
  const std::string name = LastName(path);
  std::vector<std::string> names{name};
  if (path != name) names.push_back(path);
  for (const std::string &key : names) {
    const auto found = m_shared.find(key);
    if (found == m_shared.end()) continue;
    // Marked used before merging, so a malformed entry still counts as used.
    m_used.insert("keys " + key);
    if (!Merge(found->second, "keys " + key, note, why)) return false;
  }
  // With no object, only the shared entries apply.
  if (!object) return true;
  for (const std::string &key : names) {
    const auto found = object->keys.find(key);
    if (found == object->keys.end()) continue;
    // This is the same label Unused builds, so the two must stay in step.
    const std::string where = object->name + " " + key;
    m_used.insert(where);
    if (!Merge(found->second, where, note, why)) return false;
  }
  return true;
}

std::vector<std::string> Annotations::Unused() const {
  std::vector<std::string> unused;
  for (const auto &[key, entry] : m_shared)
    if (!m_used.count("keys " + key)) unused.push_back("keys " + key);
  for (const auto *objects : {&m_types, &m_kinds})
    for (const auto &[number, object] : *objects)
      for (const auto &[key, entry] : object.keys)
        if (!m_used.count(object.name + " " + key)) unused.push_back(object.name + " " + key);
  return unused;
}

}  // namespace qz::schema
