// Icon handles: stand-in for the system's icon functions. A handle is a
// decoded icon image in one heap block that the image-conversion module reads.
#pragma once

#include <cstddef>

#include "PictConv.h"

namespace qz {

using IconHandle = PictConvImage *;

// Decodes icon resource data (a .ico file, or one PNG or DIB image) into a
// handle of its largest image. Null, with a trace line, when the data is
// malformed.
IconHandle CreateIconFromResource(const void *bytes, size_t size);
// A separate copy of the icon; null when out of memory or given null.
IconHandle DuplicateIcon(const PictConvImage *icon);
// Frees a handle; null is allowed.
void DestroyIcon(IconHandle icon);

}  // namespace qz
