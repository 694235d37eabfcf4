/*
 * Builds the default property set for an object type or a published-object kind. Built runs the
 * model's builder into a fresh set and copies the result to the output only when the builder
 * succeeds. A refused build becomes an invalid-argument Status that names the number, and a
 * standard exception becomes an internal-failure Status.
 */
#include "qzsett/Defaults.h"

#include "cppapi/Internal.h"
#include "model/DefaultObjects.h"
#include "model/PubDefaults.h"

namespace qzsett {

namespace {

template <class Build>
Status Built(Build &&build, const char *what, uint32_t number, PropertySet *out) {
  try {
    CPropertySetPtr set = PropertySets::CPropertySet::Create();
    // For example, a refused object type 7 gives "No default for object type 7.", and out stays
    // untouched.
    if (!build(set))
      return Status(kErrInvalidArgument,
                    std::string("No default for ") + what + " " + std::to_string(number) + ".");
    detail::Put(out, detail::PropertySetAccess::Copy(set));
    return Status();
  } catch (const std::exception &e) {
    return detail::InternalFailure(e.what());
  }
}

}  // namespace

Status GetDefault(uint32_t objectType, const std::string &name, PropertySet *out) {
  return Built(
      [&](CPropertySetPtr &set) {
        return qz::model::BuildDefaultObject(objectType, detail::Wide(name), set);
      },
      "object type", objectType, out);
}

Status GetPubDefault(uint32_t kind, PropertySet *out) {
  return Built([&](CPropertySetPtr &set) { return qz::model::BuildPubDefaultObject(kind, set); },
               "published-object kind", kind, out);
}

}  // namespace qzsett
