// Sett_GetPubDefault: the default XML of one published-resource kind.
#include "api/Buffers.h"
#include "api/ExportGuard.h"
#include "model/PubDefaults.h"
#include "qzsett.h"

extern "C" QZSETT_API int Sett_GetPubDefault(int kind, char **xml) {
  return qz::api::RunExport(0, [&] {
    // A null output fails at once, before any object is built.
    if (xml == nullptr) return 0;
    PropertySets::CPropertySetPtr set = PropertySets::CPropertySet::Create();
    // The kind is passed as unsigned, so BuildPubDefaultObject alone decides which values give an
    // object.
    if (!qz::model::BuildPubDefaultObject(static_cast<uint32_t>(kind), set)) return 0;
    return qz::api::SetToXmlBuffer(set, xml) ? 1 : 0;
  });
}
