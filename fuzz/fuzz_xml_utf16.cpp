// The XML reader over UTF-16 text, as the exported functions hand it in
// (input: UTF-16LE code units; an odd last byte is ignored).
// Oracle: read, written (as XML 1.0) and read again gives the same set (as
// in fuzz_xml_utf8), and the UTF-8 reader reads the same text (converted)
// the same way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "XmlMutator.h"
#include "core/PropertySetXml.h"
#include "platform/TextConv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace PropertySets;
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);

  for (bool allowDuplicates : {false, true}) {
    CPropertySetPtr first = XmlToPropertySet(text, "RootXML", allowDuplicates);
    CPropertySetPtr viaUtf8 =
        XmlToPropertySetUtf8(qz::Utf16ToUtf8(text), "RootXML", allowDuplicates);
    if (!qzfuzz::SameSet(first, viaUtf8))
      qzfuzz::Fail("the UTF-16 and UTF-8 readers disagree", first, viaUtf8);
    if (!first) continue;
    std::u16string written;
    try {
      written = PropertySetToXml(first, "RootXML");
    } catch (const CSException &) {
      qzfuzz::DumpSet("read", first);
      qzfuzz::Fail("a set the reader produced cannot be written");
    }
    if (const char *problem = qzfuzz::XmlCharProblem(qz::Utf16ToUtf8(written))) {
      qzfuzz::DumpSet("read", first);
      qzfuzz::Fail(problem);
    }
    CPropertySetPtr second = XmlToPropertySet(written, "RootXML", allowDuplicates);
    if ((!allowDuplicates || qzfuzz::ScalarNamesUnique(first)) && !qzfuzz::SameSet(first, second))
      qzfuzz::Fail("read, written and read again is not the same set", first, second);
  }
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned seed) {
  return qzfuzz::MutateXmlUtf16(data, size, maxSize, seed);
}
