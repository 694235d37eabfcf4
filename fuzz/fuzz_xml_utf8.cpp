// The XML reader over UTF-8 text, as frames and stored objects carry it.
// Oracle: whatever the reader accepts, the writer must write as XML 1.0 (no
// character a strict parser refuses), and reading that again must give the
// same set (with duplicates allowed, where no scalar shares its name); the
// UTF-16 writer must say the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "XmlMutator.h"
#include "core/PropertySetXml.h"
#include "platform/TextConv.h"

namespace {

void RoundTrip(std::string_view text, bool allowDuplicates) {
  using namespace PropertySets;
  CPropertySetPtr first = XmlToPropertySetUtf8(text, "RootXML", allowDuplicates);
  if (!first) return;
  if (first->Empty()) qzfuzz::Fail("the reader gave an empty set instead of an empty handle");
  std::string written;
  try {
    written = PropertySetToXmlUtf8(first, "RootXML");
  } catch (const CSException &) {
    qzfuzz::DumpSet("read", first);
    qzfuzz::Fail("a set the reader produced cannot be written");
  }
  if (const char *problem = qzfuzz::XmlCharProblem(written)) {
    qzfuzz::DumpSet("read", first);
    qzfuzz::Fail(problem);
  }
  CPropertySetPtr second = XmlToPropertySetUtf8(written, "RootXML", allowDuplicates);
  if ((!allowDuplicates || qzfuzz::ScalarNamesUnique(first)) && !qzfuzz::SameSet(first, second))
    qzfuzz::Fail("read, written and read again is not the same set", first, second);
  if (qz::Utf16ToUtf8(PropertySetToXml(first, "RootXML")) != written)
    qzfuzz::Fail("the UTF-16 and UTF-8 writers disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  RoundTrip(text, false);
  RoundTrip(text, true);
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned seed) {
  return qzfuzz::MutateXmlUtf8(data, size, maxSize, seed);
}
