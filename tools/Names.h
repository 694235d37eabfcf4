// Names in place of numbers on the command line: tables (include/qzsett/Tables.h),
// and the object types and published kinds of the settings schema.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzctl {

// A table name ("terminal-servers") or a number (decimal or 0x hexadecimal).
bool ParseTable(const std::string &text, uint32_t &value);

struct NamedNumber {
  uint32_t number = 0;
  std::string name;
  std::string label;
};

// The object types and published kinds the schema names.
class SchemaNames {
 public:
  // An unreadable schema gives no names (numbers still work).
  explicit SchemaNames(std::string_view schemaJson);

  // A name of the schema or a number.
  bool ObjectType(const std::string &text, uint32_t &value) const;
  bool PublishedKind(const std::string &text, uint32_t &value) const;

  const std::vector<NamedNumber> &ObjectTypes() const { return m_types; }
  const std::vector<NamedNumber> &PublishedKinds() const { return m_kinds; }

 private:
  std::vector<NamedNumber> m_types;
  std::vector<NamedNumber> m_kinds;
};

}  // namespace qzctl
