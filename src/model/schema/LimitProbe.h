// Learns from the object model what it does to a stored value: a default
// object with one value changed is read by the model and written again, and
// what comes back shows the limits the class enforces (a number it replaces
// outside a range, a number it always writes itself, the separator it joins
// a text list with).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/PropertySet.h"

namespace qz::schema {

using PropertySets::CPropertySetPtr;

// A fresh default object, and the model's read-then-write of a set.
struct ObjectModel {
  std::function<CPropertySetPtr()> build;
  std::function<bool(const CPropertySetPtr &in, CPropertySetPtr &out)> rewrite;
};

struct NumberLimits {
  bool computed = false;  // whatever is stored, the model writes its own value
  std::optional<uint32_t> min;
  std::optional<uint32_t> max;
};

// Whether the model reads the object in the form its default is written in:
// false when no number of the default, changed, changes what is written back
// (some objects are stored in another form; nothing can be learnt then).
bool ReadsDefaultForm(const ObjectModel &model);

// path: the names from the object's root to an unsigned 32-bit key.
NumberLimits ProbeNumber(const ObjectModel &model, const std::vector<std::string> &path);

// The separator a text list is written with ("" when the model does not
// write the key back as one text).
std::string ProbeSeparator(const ObjectModel &model, const std::vector<std::string> &path);

}  // namespace qz::schema
