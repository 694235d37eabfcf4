// The numbered-list helper behind every "Key0001" list: each row is a format
// difference the settings classes rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FlatKeys.h"
#include "model/NumberedList.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Three elements, the middle one writing nothing, as the flattened result.
std::vector<std::string> WriteThree(const NumberedListFormat &format, ExchangeMode mode) {
  // Starts null. WriteNumberedList creates the set only when it has something to store.
  CPropertySetPtr set;
  const uint32_t values[] = {7, 0, 9};
  // The middle value is 0, so element index 1 gets an empty set. That is the case the
  // EmptyElements policies differ on.
  WriteNumberedList(set, mode, format, 3, [&](size_t i, CPropertySetPtr &element) {
    if (values[i] != 0) element->SetUInt32("V", values[i]);
  });
  std::vector<std::string> lines;
  // A set left null, with nothing written, flattens to no lines.
  if (set) testkeys::Flatten(set, "", lines);
  return testkeys::Sorted(lines);
}

// The V of every element a reader finds, in its order.
std::vector<uint32_t> ReadValues(const CPropertySetPtr &set, const NumberedListFormat &format) {
  std::vector<uint32_t> values;
  // The callback gets each element's set in the order the format reads them. An element without
  // "V" adds 0.
  ReadNumberedList(set, format, [&](CPropertySetPtr &element) {
    uint32_t v = 0;
    element->GetUInt32("V", v);
    values.push_back(v);
  });
  return values;
}

}  // namespace

// Numbering starts at 1, and the elements come out as E0001 to E0003. Kept and
// SkippedKeepingNumber flatten the same, because an empty set makes no line. Only
// SkippedWithoutNumber renumbers the third element to E0002.
TEST(NumberedList, EmptyElementsAndNumbering) {
  const struct {
    const char *fault;
    NumberedListFormat format;
    std::vector<std::string> expected;
  } cases[] = {
      {"an empty element must be written",
       {"L", "E", ListReading::AllInNameOrder, EmptyElements::Kept},
       {"L/E0001/V u 7", "L/E0003/V u 9"}},  // E0002 is an empty set: no line of its own
      {"the number of a left-out element stays taken",
       {"L", "E", ListReading::AllInNameOrder, EmptyElements::SkippedKeepingNumber},
       {"L/E0001/V u 7", "L/E0003/V u 9"}},
      {"written elements are numbered without gaps",
       {"L", "E", ListReading::AllInNameOrder, EmptyElements::SkippedWithoutNumber},
       {"L/E0001/V u 7", "L/E0002/V u 9"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(WriteThree(c.format, ModeWriteAll), c.expected);
  }

  // Kept really stores the empty element; the skipping formats do not.
  CPropertySetPtr set, list, element;
  // With Kept, both empty elements are still stored, so "E0002" exists as a nested set.
  WriteNumberedList(set, ModeWriteAll, cases[0].format, 2, [](size_t, CPropertySetPtr &) {});
  ASSERT_TRUE(set->GetPropertySet("L", list));
  EXPECT_TRUE(list->GetPropertySet("E0002", element));
  CPropertySetPtr none;
  // With SkippedKeepingNumber and every element empty, nothing is written and none stays empty.
  WriteNumberedList(none, ModeWriteAll, cases[1].format, 2, [](size_t, CPropertySetPtr &) {});
  EXPECT_TRUE(PropertySets::IsEmpty(none)) << "an all-empty list is left out";

  // The tenth element of a hexadecimal list, and reading it back by name.
  const NumberedListFormat hex{
      "L",  "E", ListReading::AllInNameOrder, EmptyElements::Kept, DescriptorPlace::None, 0,
      true, true};
  CPropertySetPtr hexSet;
  // Indices run from 0 to 9, so the tenth element is number 10. In this format it is named "E000a"
  // and not "E0010".
  WriteNumberedList(hexSet, ModeWriteAll, hex, 10, [](size_t i, CPropertySetPtr &e) {
    e->SetUInt32("V", static_cast<uint32_t>(i));
  });
  ASSERT_TRUE(hexSet->GetPropertySet("L", list));
  EXPECT_TRUE(list->GetPropertySet("E000a", element));
  EXPECT_FALSE(list->GetPropertySet("E0010", element));
}

// In template mode, ReplacesList writes only the descriptor in place of the elements. Its
// ObjectName is the element prefix, and ObjectType is 0xFF000004 printed in decimal. In WriteAll
// mode the same format writes the elements and no descriptor.
TEST(NumberedList, TemplateDescriptorPlaces) {
  NumberedListFormat replaces{"L",
                              "E",
                              ListReading::AllInNameOrder,
                              EmptyElements::SkippedKeepingNumber,
                              DescriptorPlace::ReplacesList,
                              0xFF000004,
                              false};
  EXPECT_EQ(WriteThree(replaces, ModeWriteTemplate),
            testkeys::Sorted({"L/ObjectName s E", "L/ObjectType u 4278190084"}));
  EXPECT_EQ(WriteThree(replaces, ModeWriteAll),
            testkeys::Sorted({"L/E0001/V u 7", "L/E0003/V u 9"}));

  // InsideList puts the descriptor as a set named by the bare prefix "E" next to the numbered
  // elements.
  NumberedListFormat inside = replaces;
  inside.descriptorPlace = DescriptorPlace::InsideList;
  EXPECT_EQ(WriteThree(inside, ModeWriteTemplate),
            testkeys::Sorted({"L/E/ObjectName s E", "L/E/ObjectType u 4278190084", "L/E0001/V u 7",
                              "L/E0003/V u 9"}));
  // Read back, the inside descriptor is no element.
  CPropertySetPtr set;
  WriteNumberedList(set, ModeWriteTemplate, inside, 1,
                    [](size_t, CPropertySetPtr &element) { element->SetUInt32("V", 5); });
  // The one element reads back as {5}. The "E" descriptor set is passed over, even though it is a
  // set in the same list.
  EXPECT_EQ(ReadValues(set, inside), std::vector<uint32_t>{5});
}

// Elements 1, 2, 4, 9999 and 10000 are stored, with 3 left out.
TEST(NumberedList, ReadingUntilTheFirstGapOrAllInNameOrder) {
  CPropertySetPtr list = CPropertySet::Create();
  for (uint32_t n : {1u, 2u, 4u, 9999u, 10000u}) {
    CPropertySetPtr element = CPropertySet::Create();
    element->SetUInt32("V", n);
    list->SetPropertySet(IndexedName("E", n).c_str(), element);
  }
  // "E0005" is a plain number and not a set, so neither reading mode reports it.
  list->SetUInt32("E0005", 5);  // not a set: never an element
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("L", list);

  const NumberedListFormat untilGap{"L", "E", ListReading::UntilFirstGap};
  const NumberedListFormat all{"L", "E", ListReading::AllInNameOrder};
  // UntilFirstGap stops at the missing E0003. AllInNameOrder takes every element set, sorted by
  // name. 10000's name sorts before 9999's as text, which gives 4, 10000, 9999.
  EXPECT_EQ(ReadValues(set, untilGap), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(ReadValues(set, all), (std::vector<uint32_t>{1, 2, 4, 10000, 9999}));
  // A set with no "L" list reads nothing and returns false.
  EXPECT_FALSE(ReadNumberedList(CPropertySet::Create(), all, [](CPropertySetPtr &) {}));
}
