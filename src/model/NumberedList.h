// Lists of nested blocks under one key, each element named by the list's
// element name and its number: "SchedList" = {"Sched0001" = {...}, ...}. The
// lists of the settings classes differ only in what NumberedListFormat
// describes; everything else is written and read here, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/Exchange.h"

namespace qz::model {

// How a reader finds the elements.
enum class ListReading {
  UntilFirstGap,   // element 1, 2, ... until the first number that holds no set
  AllInNameOrder,  // every nested set, in name order (numbers above 9999 sort as text)
};

// What becomes of an element that wrote nothing.
enum class EmptyElements {
  Kept,                  // written like any other
  SkippedKeepingNumber,  // left out; the next element still takes the next number
  SkippedWithoutNumber,  // left out; the numbers of the written elements have no gaps
};

// Where ModeWriteTemplate puts the list's TemplateDescriptor, named by the
// element name.
enum class DescriptorPlace {
  None,
  ReplacesList,  // the key holds only the descriptor
  InsideList,    // an entry named by the bare element name beside the elements
};

struct NumberedListFormat {
  const char *key;          // the list's key in the parent set
  const char *elementName;  // "Sched" for "Sched0001", ...
  ListReading reading = ListReading::AllInNameOrder;
  EmptyElements empty = EmptyElements::SkippedKeepingNumber;
  DescriptorPlace descriptorPlace = DescriptorPlace::None;
  uint32_t elementType = 0;        // the descriptor's "ObjectType"
  bool wideDescriptorName = true;  // the descriptor's "ObjectName" as PS_TYPE_WSTRING
  bool hexNumbers = false;         // four hexadecimal digits instead of decimal
};

// The element sets of the list under format.key, in reading order; an entry
// that is no set, and an inside descriptor, are no element. False when the
// key holds no set (elements is then left empty).
bool NumberedListElements(const CPropertySetPtr &set, const NumberedListFormat &format,
                          std::vector<CPropertySetPtr> &elements);

// Collects the written elements and stores the list under format.key: only
// when it holds something, plus the descriptor in ModeWriteTemplate.
class NumberedListWriter {
 public:
  explicit NumberedListWriter(const NumberedListFormat &format);
  void Add(const CPropertySetPtr &element);
  void StoreUnder(CPropertySetPtr &set, ExchangeMode mode);

 private:
  const NumberedListFormat m_format;
  CPropertySetPtr m_list;
  uint32_t m_number = 0;
};

// Calls read(elementSet) for every element; false when the key holds no list.
template <class Read>
bool ReadNumberedList(const CPropertySetPtr &set, const NumberedListFormat &format, Read &&read) {
  std::vector<CPropertySetPtr> elements;
  if (!NumberedListElements(set, format, elements)) return false;
  for (CPropertySetPtr &element : elements) read(element);
  return true;
}

// Writes count elements; fill(i, elementSet) writes element i into a fresh set.
template <class Fill>
void WriteNumberedList(CPropertySetPtr &set, ExchangeMode mode, const NumberedListFormat &format,
                       size_t count, Fill &&fill) {
  NumberedListWriter writer(format);
  for (size_t i = 0; i < count; ++i) {
    CPropertySetPtr element = PropertySets::CPropertySet::Create();
    fill(i, element);
    writer.Add(element);
  }
  writer.StoreUnder(set, mode);
}

// A vector of blocks that exchange themselves: reading appends one block per
// element, writing exchanges each block in the given mode.
template <class Block>
bool ExchangeNumberedList(CPropertySetPtr &set, ExchangeMode mode, const NumberedListFormat &format,
                          std::vector<Block> &blocks) {
  if (IsReading(mode)) {
    return ReadNumberedList(set, format, [&](CPropertySetPtr &element) {
      Block block;
      block.Exchange(element, ModeRead);
      blocks.push_back(std::move(block));
    });
  }
  WriteNumberedList(set, mode, format, blocks.size(),
                    [&](size_t i, CPropertySetPtr &element) { blocks[i].Exchange(element, mode); });
  return true;
}

}  // namespace qz::model
