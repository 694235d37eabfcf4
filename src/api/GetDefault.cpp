// Sett_GetDefault: the default XML of one object type, built locally.
#include <new>

#include "api/TextBuffers.h"
#include "api/ThreadPrep.h"
#include "core/PropertySetXml.h"
#include "model/DefaultObjects.h"
#include "qzsett.h"

extern "C" QZSETT_API int Sett_GetDefault(int type, char **xml, const char *name) {
  qz::api::PrepareThread();
  if (xml == nullptr) return 0;
  try {
    std::u16string wideName;
    if (!qz::api::Utf8ToWide(name, wideName)) return 0;
    PropertySets::CPropertySetPtr set = PropertySets::CPropertySet::Create();
    if (!qz::model::BuildDefaultObject(static_cast<uint32_t>(type), wideName, set)) return 0;
    const std::u16string text = PropertySets::PropertySetToXml(set, "RootXML");
    return qz::api::WideToUtf8Buffer(text, xml) ? 1 : 0;
  } catch (...) {
    return 0;  // nothing may cross the C interface
  }
}
