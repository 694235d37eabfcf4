/*
 * Resolves command-line texts to numbers: table names through the library's table list, and object
 * types and published kinds through names read from the settings schema's JSON. Every lookup tries
 * the text as a number first, so numbers work even when the schema yields no names.
 */
#include "Names.h"

#include <nlohmann/json.hpp>
#include <qzsett/Tables.h>

#include "Numbers.h"

namespace qzctl {
namespace {

std::vector<NamedNumber> ReadNames(const nlohmann::json &schema, const char *list,
                                   const char *field) {
  std::vector<NamedNumber> names;
  // Unreadable JSON parses to a discarded value, which is not an object, so both lists come out
  // empty.
  if (!schema.is_object() || !schema.contains(list) || !schema[list].is_array()) return names;
  for (const nlohmann::json &entry : schema[list]) {
    // An entry without an unsigned number or a string name is skipped; the label is optional and
    // defaults to empty.
    if (!entry.is_object() || !entry.contains(field) || !entry[field].is_number_unsigned() ||
        !entry.contains("name") || !entry["name"].is_string())
      continue;
    names.push_back({entry[field].get<uint32_t>(), entry["name"].get<std::string>(),
                     entry.value("label", std::string())});
  }
  return names;
}

bool Lookup(const std::vector<NamedNumber> &names, const std::string &text, uint32_t &value) {
  if (ParseUInt32(text, value)) return true;
  // The match is exact and case-sensitive, and the first entry with the name wins.
  for (const NamedNumber &entry : names)
    if (entry.name == text) {
      value = entry.number;
      return true;
    }
  return false;
}

}  // namespace

bool ParseTable(const std::string &text, uint32_t &value) {
  // The number is tried first, so a name made only of digits is never looked up as a table.
  if (ParseUInt32(text, value)) return true;
  const qzsett::TableInfo *table = qzsett::FindTable(std::string_view(text));
  if (!table) return false;
  value = table->number;
  return true;
}

SchemaNames::SchemaNames(std::string_view schemaJson) {
  const nlohmann::json schema = nlohmann::json::parse(schemaJson, nullptr, false);
  m_types = ReadNames(schema, "objectTypes", "type");
  m_kinds = ReadNames(schema, "publishedKinds", "kind");
}

bool SchemaNames::ObjectType(const std::string &text, uint32_t &value) const {
  return Lookup(m_types, text, value);
}

bool SchemaNames::PublishedKind(const std::string &text, uint32_t &value) const {
  return Lookup(m_kinds, text, value);
}

}  // namespace qzctl
