// Sett_GetDefault: the default XML of one object type, built locally.
#include "api/Buffers.h"
#include "api/ExportGuard.h"
#include "model/DefaultObjects.h"
#include "qzsett.h"

// The unnamed type goes to BuildDefaultObject as unsigned, so a negative type arrives there as a
// large value.
extern "C" QZSETT_API int Sett_GetDefault(int type, char **xml, const char *name) {
  return qz::api::RunExport(0, [&] {
    // A null output fails at once, before any object is built.
    if (xml == nullptr) return 0;
    std::u16string wideName;
    // A null name gives an empty text, so only a failed allocation stops the call here.
    if (!qz::api::Utf8ToWide(name, wideName)) return 0;
    PropertySets::CPropertySetPtr set = PropertySets::CPropertySet::Create();
    if (!qz::model::BuildDefaultObject(static_cast<uint32_t>(type), wideName, set)) return 0;
    return qz::api::SetToXmlBuffer(set, xml) ? 1 : 0;
  });
}
