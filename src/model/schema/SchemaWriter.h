// Builds the schema document: for every object type of the defaults exports
// and every published kind, each key of its default object with its data
// type, default, kind and limits (learnt from the model) and the label and
// help of annotations.json.
#pragma once

#include <string>
#include <vector>

#include "Annotations.h"

namespace qz::schema {

// Bumped when a field changes meaning or goes; new fields keep the number.
constexpr int kSchemaFormat = 1;

struct SchemaResult {
  Json document;
  std::vector<std::string> problems;  // annotations that do not fit the model
};

SchemaResult BuildSchema(Annotations &annotations);

// "MaxSessions" -> "Max sessions", "RD_SYSTEM_HOST_NAME" -> "RD SYSTEM HOST NAME":
// the label of a key no annotation names.
std::string ReadableLabel(const std::string &key);

}  // namespace qz::schema
