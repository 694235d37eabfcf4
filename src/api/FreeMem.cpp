// Buffers handed out by the library come from malloc (see the text helpers),
// so they must go back to the same heap here rather than the caller's.
#include <cstdlib>

#include "qzsett.h"

extern "C" QZSETT_API void Sett_FreeMem(const void *buffer) {
  std::free(const_cast<void *>(buffer));
}
