// libFuzzer target: the .reg parser must survive any bytes, and a refused
// file must carry no keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qz::reg::RegFileContents parsed =
      qz::reg::ParseRegFile(std::string_view(reinterpret_cast<const char *>(data), size));
  if (parsed.ok != parsed.error.empty()) std::abort();
  if (!parsed.ok && !parsed.keys.empty()) std::abort();
  return 0;
}
