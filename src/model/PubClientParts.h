// Pieces that the client views and launch infos of published objects share.
#pragma once

#include <optional>
#include <string>

#include "model/Exchange.h"
#include "model/PubSiteBlocks.h"

namespace qz::model {

class CPubObject;

// Nested "DeskSize" = {"UseAvailableArea", "Width", "Hight"}: clients read the
// height under that spelling.
void WriteDeskSize(CPropertySetPtr &set, const CDesktopSize &size);

// "Icon" and "IconSize" when the object has an icon of 1 to 59999 bytes;
// larger icons stay out of what a client is sent.
void WriteLaunchIcon(CPropertySetPtr &set, const CPubObject &object);

// set as XML under root, in UTF-8, as base64 lines of 76 characters. Empty
// when the set cannot be written as XML.
std::optional<std::u16string> EncodeSetForClient(const CPropertySetPtr &set, const char *root);

}  // namespace qz::model
