// Sett_GetPubDefault: the default XML of one published-resource kind.
#include "api/TextBuffers.h"
#include "api/ThreadPrep.h"
#include "core/PropertySetXml.h"
#include "model/PubDefaults.h"
#include "qzsett.h"

extern "C" QZSETT_API int Sett_GetPubDefault(int kind, char **xml) {
  qz::api::PrepareThread();
  if (xml == nullptr) return 0;
  try {
    PropertySets::CPropertySetPtr set = PropertySets::CPropertySet::Create();
    if (!qz::model::BuildPubDefaultObject(static_cast<uint32_t>(kind), set)) return 0;
    const std::u16string text = PropertySets::PropertySetToXml(set, "RootXML");
    return qz::api::WideToUtf8Buffer(text, xml) ? 1 : 0;
  } catch (...) {
    return 0;  // nothing may cross the C interface
  }
}
