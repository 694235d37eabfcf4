/*
 * Reads and writes numbered lists of nested sets as a NumberedListFormat describes. A reader
 * either walks element numbers from 1 until the first missing one, or enumerates every nested set
 * while skipping an inside descriptor. A writer numbers each added element, drops empty ones as
 * the format says, and stores the list and any descriptor once everything is added.
 */
#include "model/NumberedList.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace qz::model {

namespace {

std::string ElementName(const NumberedListFormat &format, uint32_t number) {
  // Example: hex numbering of element 26 named "item_" gives "item_001a"; decimal naming is left
  // to IndexedName.
  if (!format.hexNumbers) return IndexedName(format.elementName, number);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04x", number);
  return std::string(format.elementName) + digits;
}

}  // namespace

bool NumberedListElements(const CPropertySetPtr &set, const NumberedListFormat &format,
                          std::vector<CPropertySetPtr> &elements) {
  CPropertySetPtr list;
  if (!set || !set->GetPropertySet(format.key, list)) return false;
  if (format.reading == ListReading::UntilFirstGap) {
    // Example: with Sched0001 and Sched0003 present, only the first is read.
    for (uint32_t number = 1;; ++number) {
      CPropertySetPtr element;
      if (!list->GetPropertySet(ElementName(format, number).c_str(), element)) break;
      elements.push_back(element);
    }
    return true;
  }
  const bool descriptorInside = format.descriptorPlace == DescriptorPlace::InsideList;
  PropertySets::CPropertySetEnum names(list);
  while (names.Next()) {
    CPropertySetPtr element;
    // Only the bare element name is skipped; entries that are not sets drop out because
    // GetPropertySet fails.
    if (descriptorInside && std::string_view(names.CurrentName()) == format.elementName) continue;
    if (names.GetPropertySet(element)) elements.push_back(element);
  }
  return true;
}

NumberedListWriter::NumberedListWriter(const NumberedListFormat &format)
    : m_format(format), m_list(PropertySets::CPropertySet::Create()) {}

void NumberedListWriter::Add(const CPropertySetPtr &element) {
  const bool empty = PropertySets::IsEmpty(element);
  // Example with two empty elements followed by one full one: SkippedKeepingNumber names the full
  // one number 3, SkippedWithoutNumber names it number 1, and Kept writes all three.
  if (!empty || m_format.empty != EmptyElements::SkippedWithoutNumber) ++m_number;
  if (empty && m_format.empty != EmptyElements::Kept) return;
  m_list->SetPropertySet(ElementName(m_format, m_number).c_str(), element);
}

void NumberedListWriter::StoreUnder(CPropertySetPtr &set, ExchangeMode mode) {
  const bool withDescriptor =
      mode == ModeWriteTemplate && m_format.descriptorPlace != DescriptorPlace::None;
  const TemplateDescriptor descriptor{m_format.elementName, m_format.wideDescriptorName,
                                      m_format.elementType};
  if (withDescriptor && m_format.descriptorPlace == DescriptorPlace::InsideList)
    descriptor.StoreUnder(m_list, m_format.elementName);
  if (!m_list->Empty()) {
    PropertySets::EnsureSet(set);
    set->SetPropertySet(m_format.key, m_list);
  }
  if (withDescriptor && m_format.descriptorPlace == DescriptorPlace::ReplacesList)
    descriptor.StoreUnder(set, m_format.key);
}

}  // namespace qz::model
