// Sett_GetAdminDefault: the default administrator account.
#include "qzsett.h"

extern "C" QZSETT_API int Sett_GetAdminDefault(char **xml) {
  // Same object, same text and same failures as the general defaults export.
  return Sett_GetDefault(33, xml, nullptr);
}
