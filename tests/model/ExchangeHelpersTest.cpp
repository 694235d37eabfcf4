// The typed exchange helpers and list encodings shared by every settings class.
#include <gtest/gtest.h>

#include <climits>

#include "model/Exchange.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

CPropertySetPtr NewSet() { return CPropertySet::Create(); }

// Nested records a non-fatal failure when the key is not a nested set, and then returns a null
// pointer.
CPropertySetPtr Nested(const CPropertySetPtr &set, const char *key) {
  CPropertySetPtr out;
  EXPECT_TRUE(set->GetPropertySet(key, out)) << key;
  return out;
}

// Wide reads through GetText, which accepts both narrow and wide text, as the narrow ObjectName
// checks below rely on.
std::u16string Wide(const CPropertySetPtr &set, const char *key) {
  std::u16string out;
  EXPECT_TRUE(PropertySets::GetText(set, key, out)) << key;
  return out;
}

// U32 checks the stored type before reading and returns 0 when the read fails.
uint32_t U32(const CPropertySetPtr &set, const char *key) {
  EXPECT_EQ(set->GetType(key), PropertySets::PS_TYPE_UINT32) << key;
  uint32_t v = 0;
  set->GetUInt32(key, v);
  return v;
}

}  // namespace

// strtol rules with a 32-bit long; each row is a conversion fault it would catch.
TEST(ExchangeHelpers, NumberTextFollowsStrtolRules) {
  struct Case {
    std::u16string text;
    int32_t expected;
  } cases[] = {
      {u"42", 42},
      {u"  \t-17xyz", -17},  // white space, sign, stops at the first non-digit
      {u"+8", 8},
      {u"abc", 0},  // no digits
      {u"", 0},
      {u"-", 0},
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},  // saturates instead of wrapping
      {u"99999999999999999999999", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-99999999999", INT32_MIN},
      {u"0x10", 0},  // base 10 only
  };
  // The text is printed by narrowing each unit, which is readable only for ASCII rows.
  for (const Case &c : cases)
    EXPECT_EQ(ParseLong32(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
  // ParseInt64 follows the same rules at 64 bits: it skips leading space and saturates at
  // INT64_MIN and INT64_MAX.
  EXPECT_EQ(ParseInt64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseInt64(u"99999999999999999999"), INT64_MAX);
  EXPECT_EQ(ParseInt64(u" 1700000000"), 1700000000);
}

TEST(ExchangeHelpers, UInt32ReadsNumbersTextsAndFallsBackToDefault) {
  CPropertySetPtr set = NewSet();
  set->SetUInt32("Plain", 5);
  set->SetString("Narrow", "42");
  set->SetWString("WideText", u"-1");
  set->SetWString("NotANumber", u"abc");
  set->SetPropertySet("Nested", NewSet());
  set->SetBinary("Bytes", "x", 1);
  set->SetInt32("Signed", -2);

  // When reading, a UInt32 is taken as is. Narrow or wide text is parsed as a signed number and
  // cast, so "-1" gives 0xFFFFFFFF and text without digits gives 0, not the default. An Int32 is
  // kept by its bit pattern, so -2 gives 0xFFFFFFFE. Nested sets, binary values and absent keys
  // give the default 77.
  struct Case {
    const char *key;
    uint32_t expected;
  } cases[] = {
      {"Plain", 5},   {"Narrow", 42}, {"WideText", 0xFFFFFFFF}, {"NotANumber", 0},
      {"Nested", 77}, {"Bytes", 77},  {"Absent", 77},           {"Signed", 0xFFFFFFFE},
  };
  for (const Case &c : cases) {
    uint32_t field = 1234;
    ExchangeUInt32(set, ModeRead, c.key, field, 77);
    EXPECT_EQ(field, c.expected) << c.key;
    uint32_t kept = 1234;
    ExchangeUInt32NoDefault(set, ModeRead, c.key, kept);
    // The NoDefault variant leaves the field at 1234 in exactly the rows where the other variant
    // falls back to 77.
    EXPECT_EQ(kept, c.expected == 77 ? 1234u : c.expected) << c.key;
  }
}

TEST(ExchangeHelpers, WriteModesDecideWhatIsWritten) {
  for (ExchangeMode mode : {ModeWriteAll, ModeWriteTemplate, ModeWriteChanged, ExchangeMode(7)}) {
    // WriteAll and WriteTemplate write every value. WriteChanged and the unknown mode 7 write only
    // values that differ from their default.
    const bool all = mode == ModeWriteAll || mode == ModeWriteTemplate;
    CPropertySetPtr set;
    uint32_t same = 3, differs = 4;
    std::u16string text = u"Value", caseOnly = u"value";
    ExchangeUInt32(set, mode, "Same", same, 3);
    ExchangeUInt32(set, mode, "Differs", differs, 3);
    ExchangeString(set, mode, "Text", text, u"Value");
    ExchangeString(set, mode, "CaseOnly", caseOnly, u"Value");
    // The handle starts null in each pass, so the writes themselves must create the set.
    ASSERT_TRUE(set);  // a writing helper creates the set
    EXPECT_EQ(set->GetType("Same"),
              all ? PropertySets::PS_TYPE_UINT32 : PropertySets::PS_TYPE_NONE);
    EXPECT_EQ(set->GetType("Text"),
              all ? PropertySets::PS_TYPE_WSTRING : PropertySets::PS_TYPE_NONE);
    EXPECT_EQ(U32(set, "Differs"), 4u);
    // "value" differs from the default "Value" only by case and is still written.
    EXPECT_EQ(Wide(set, "CaseOnly"), u"value");  // compared case-sensitively
  }
  // Nothing to write leaves an empty handle empty.
  CPropertySetPtr empty;
  uint32_t v = 3;
  // Here the value equals its default, so nothing is written and no set is created.
  ExchangeUInt32(empty, ModeWriteChanged, "Same", v, 3);
  EXPECT_FALSE(empty);
}

TEST(ExchangeHelpers, StringReadsNarrowAndWideElseDefault) {
  CPropertySetPtr set = NewSet();
  set->SetString("Narrow", "caf\xC3\xA9");
  set->SetWString("Wide", u"x");
  set->SetUInt32("Number", 9);
  std::u16string field = u"old";
  // Narrow text is taken as UTF-8, which the expected "café" shows.
  ExchangeString(set, ModeRead, "Narrow", field, u"def");
  EXPECT_EQ(field, u"café");
  // A number is not text, so the given default replaces the field.
  ExchangeString(set, ModeRead, "Number", field, u"def");
  EXPECT_EQ(field, u"def");
  // Without a default argument, an absent key gives an empty text.
  ExchangeString(set, ModeRead, "Absent", field);
  EXPECT_EQ(field, u"");
  CPropertySetPtr out;
  std::u16string empty;
  ExchangeString(out, ModeWriteAll, "Empty", empty, u"x");
  // In WriteAll an empty text is still stored as a wide string.
  EXPECT_EQ(out->GetType("Empty"), PropertySets::PS_TYPE_WSTRING);  // written even when empty
}

TEST(ExchangeHelpers, Int64TextIsDecimalWideText) {
  CPropertySetPtr set;
  // The value is written as decimal wide text, covering the full signed range including INT64_MIN,
  // and the set is created as needed.
  SetInt64Text(set, "Neg", INT64_MIN);
  SetInt64Text(set, "Pos", 1700000000123);
  EXPECT_EQ(Wide(set, "Neg"), u"-9223372036854775808");
  EXPECT_EQ(Wide(set, "Pos"), u"1700000000123");
  EXPECT_EQ(set->GetType("Pos"), PropertySets::PS_TYPE_WSTRING);
}

TEST(ExchangeHelpers, ItemListWritesItemsAndTemplateDescriptor) {
  std::vector<uint32_t> list{10, 20, 30};
  CPropertySetPtr set;
  // Items go into a nested set as "item_0", "item_1" and so on, numbered from 0 with no padding.
  ExchangeItemList(set, ModeWriteAll, "Group", list);
  CPropertySetPtr items = Nested(set, "Group");
  EXPECT_EQ(items->Count(), 3u);
  EXPECT_EQ(U32(items, "item_0"), 10u);
  EXPECT_EQ(U32(items, "item_2"), 30u);

  std::vector<uint32_t> read{1};  // reading appends
  ExchangeItemList(set, ModeRead, "Group", read);
  EXPECT_EQ(read, (std::vector<uint32_t>{1, 10, 20, 30}));

  std::vector<uint32_t> emptyList;
  for (std::vector<uint32_t> *source : {&list, &emptyList}) {
    // Template mode writes a descriptor in place of the items: "ObjectName" "item" as wide text
    // and "ObjectType" 0xFF000001. This happens even for an empty list, while an empty list in
    // WriteAll writes nothing.
    CPropertySetPtr tmpl;
    ExchangeItemList(tmpl, ModeWriteTemplate, "Group", *source);
    CPropertySetPtr d = Nested(tmpl, "Group");
    EXPECT_EQ(d->Count(), 2u);
    EXPECT_EQ(d->GetType("ObjectName"), PropertySets::PS_TYPE_WSTRING);
    EXPECT_EQ(Wide(d, "ObjectName"), u"item");
    EXPECT_EQ(U32(d, "ObjectType"), 0xFF000001u);
  }
  CPropertySetPtr none;
  std::vector<uint32_t> empty;
  ExchangeItemList(none, ModeWriteAll, "Group", empty);
  EXPECT_FALSE(none);
}

TEST(ExchangeHelpers, ItemListReadStopsAtGapOrWrongType) {
  CPropertySetPtr items = NewSet();
  items->SetUInt32("item_0", 1);
  items->SetInt32("item_1", -1);  // signed values are taken by their bit pattern
  items->SetString("item_2", "3");
  items->SetUInt32("item_3", 4);
  CPropertySetPtr set = NewSet();
  set->SetPropertySet("L", items);
  std::vector<uint32_t> read;
  // Reading walks item_0, item_1 and so on while each key holds a number. item_2 is narrow text,
  // so reading stops there and item_3 is never reached.
  ExchangeItemList(set, ModeRead, "L", read);
  EXPECT_EQ(read, (std::vector<uint32_t>{1, 0xFFFFFFFF}));

  // When the key holds a plain value instead of a nested set, nothing is read.
  set->SetUInt32("L", 5);  // not a nested set
  read.clear();
  ExchangeItemList(set, ModeRead, "L", read);
  EXPECT_TRUE(read.empty());
}

TEST(ExchangeHelpers, UInt32ArrayUsesIndexedElementSets) {
  std::vector<uint32_t> array{7, 9};
  CPropertySetPtr set;
  // Each value gets its own nested set, named from 1 with four digits ("Site0001"), holding the
  // value under the element name itself.
  ExchangeUInt32Array(set, ModeWriteAll, "Site", array);
  CPropertySetPtr list = Nested(set, "Site");
  EXPECT_EQ(list->Count(), 2u);
  EXPECT_EQ(U32(Nested(list, "Site0001"), "Site"), 7u);
  EXPECT_EQ(U32(Nested(list, "Site0002"), "Site"), 9u);

  // Element names are not checked; elements that are not sets or carry no number are skipped.
  list->SetUInt32("Junk", 3);
  // An element set without a number is skipped, as is the non-set "Junk". The appended result is
  // 1, 7, 9.
  list->SetPropertySet("Site0003", NewSet());
  std::vector<uint32_t> read{1};
  ExchangeUInt32Array(set, ModeRead, "Site", read);
  EXPECT_EQ(read, (std::vector<uint32_t>{1, 7, 9}));

  CPropertySetPtr tmpl;
  ExchangeUInt32Array(tmpl, ModeWriteTemplate, "Site", array);
  CPropertySetPtr d = Nested(tmpl, "Site");
  // The array descriptor stores ObjectName as narrow text, while the item list stores it as wide
  // text.
  EXPECT_EQ(d->GetType("ObjectName"), PropertySets::PS_TYPE_STRING);
  EXPECT_EQ(Wide(d, "ObjectName"), u"Site");
  EXPECT_EQ(U32(d, "ObjectType"), 0xFF000001u);

  CPropertySetPtr none;
  std::vector<uint32_t> empty;
  ExchangeUInt32Array(none, ModeWriteAll, "Site", empty);
  EXPECT_FALSE(none);
}

TEST(ExchangeHelpers, StringListJoinsAndSplits) {
  std::vector<std::u16string> array{u"a", u"b"};
  CPropertySetPtr set;
  // Joining places the separator after every element, the last one included.
  ExchangeStringList(set, ModeWriteAll, "MACList", array, u";");
  EXPECT_EQ(Wide(set, "MACList"), u"a;b;");

  set->SetWString("MACList", u"a;;b;");
  std::vector<std::u16string> read{u"stale"};
  // Reading replaces the vector rather than appending and drops empty tokens. An absent key leaves
  // the vector empty.
  ExchangeStringList(set, ModeRead, "MACList", read, u";");
  EXPECT_EQ(read, (std::vector<std::u16string>{u"a", u"b"}));
  ExchangeStringList(set, ModeRead, "Absent", read, u";");
  EXPECT_TRUE(read.empty());

  CPropertySetPtr tmpl;
  ExchangeStringList(tmpl, ModeWriteTemplate, "MACList", array, u";");
  CPropertySetPtr d = Nested(tmpl, "MACList");
  EXPECT_EQ(d->GetType("ObjectName"), PropertySets::PS_TYPE_STRING);
  // The string list descriptor uses ObjectType 0xFF000003.
  EXPECT_EQ(U32(d, "ObjectType"), 0xFF000003u);

  CPropertySetPtr none;
  std::vector<std::u16string> empty;
  ExchangeStringList(none, ModeWriteAll, "MACList", empty, u";");
  EXPECT_FALSE(none);
}

TEST(ExchangeHelpers, SplitAndJoinTable) {
  struct Case {
    std::u16string text, separators;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"", u";", {}},
      {u";;;", u";", {}},
      {u"a,b", u",", {u"a", u"b"}},
      {u"x*y**z*", u"*", {u"x", u"y", u"z"}},
      {u"a;b,c", u";,", {u"a", u"b", u"c"}},  // every character of the separator text splits
  };
  for (const Case &c : cases) {
    std::vector<std::u16string> tokens{u"stale"};
    // SplitList replaces any earlier tokens, drops empty ones and splits on each character of the
    // separator text.
    SplitList(c.text, tokens, c.separators);
    EXPECT_EQ(tokens, c.tokens);
  }
  std::u16string joined;
  JoinList({u"1", u"2"}, joined, u",");
  // JoinList also ends with a separator.
  EXPECT_EQ(joined, u"1,2,");
  std::vector<uint32_t> numbers;
  // Each piece is parsed like ParseLong32 and cast: "-1" becomes 0xFFFFFFFF, " 7x" becomes 7, and
  // the two empty pieces are dropped.
  SplitUInt32List(u"1,-1, 7x,,", numbers, u",");
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 0xFFFFFFFF, 7}));
}

TEST(ExchangeHelpers, HostPortMapEncoding) {
  HostPortMap map{{u"::1", 80}, {u"gw", 0}, {u"h", 443}};
  CPropertySetPtr set;
  // A port of 0 writes the host alone, an IPv6 host with a port is bracketed, and each entry ends
  // with ";".
  ExchangeHostPortMap(set, ModeWriteAll, "Gateways", map);
  EXPECT_EQ(Wide(set, "Gateways"), u"[::1]:80;gw;h:443;");

  struct Case {
    std::u16string text;
    HostPortMap expected;
  } cases[] = {
      {u"[fe80::1]:443", {{u"fe80::1", 443}}},
      {u"fe80::1", {{u"fe80::1", 0}}},
      {u"a:1;a:2", {{u"a", 1}}},  // a repeated host keeps its first port
      {u"[fe80::1]", {{u"fe80::1", 0}}},
      {u"[a:b]:1", {{u"[a:b]:1", 0}}},  // no "]" after the second ":"
      {u"host:x", {{u"host", 0}}},
      {u";;gw;", {{u"gw", 0}}},
  };
  for (const Case &c : cases) {
    set->SetWString("Gateways", c.text);
    HostPortMap read{{u"stale", 1}};
    ExchangeHostPortMap(set, ModeRead, "Gateways", read);
    EXPECT_EQ(read, c.expected) << std::string(c.text.begin(), c.text.end());
  }
  HostPortMap read{{u"stale", 1}};
  // An absent key empties the map, dropping the stale entry.
  ExchangeHostPortMap(set, ModeRead, "Absent", read);
  EXPECT_TRUE(read.empty());

  // Written also when empty, and no descriptor in template mode.
  HostPortMap empty;
  CPropertySetPtr tmpl;
  // In template mode the map is written as text even when it is empty; no descriptor set is
  // written.
  ExchangeHostPortMap(tmpl, ModeWriteTemplate, "Gateways", empty);
  EXPECT_EQ(Wide(tmpl, "Gateways"), u"");
}

TEST(ExchangeHelpers, CheckedStringArraySkipsUncheckedAndRenumbers) {
  CCheckedStringArray array;
  array.Add(u"doc", 1, u"x1");
  array.Add(u"xls", 0, u"x2");
  array.Add(u"ppt", 1, u"x3");
  CPropertySetPtr set;
  // With true, unchecked entries are skipped and the rest are renumbered from Ext0001. Each
  // element set holds the text "Ext", the flag "b_Ext" and the extra "x_Ext".
  array.Exchange(set, ModeWriteAll, true);
  CPropertySetPtr list = Nested(set, "Ext");
  EXPECT_EQ(list->Count(), 2u);
  EXPECT_EQ(Wide(Nested(list, "Ext0001"), "Ext"), u"doc");
  EXPECT_EQ(Wide(Nested(list, "Ext0002"), "Ext"), u"ppt");
  EXPECT_EQ(Wide(Nested(list, "Ext0002"), "x_Ext"), u"x3");

  CPropertySetPtr all;
  // With false, all three entries are written as Ext0001 to Ext0003.
  array.Exchange(all, ModeWriteAll, false);
  // An element without an "Ext" text is skipped; a mistyped flag reads 0.
  CPropertySetPtr junk = NewSet();
  junk->SetWString("x_Ext", u"nothing");
  Nested(all, "Ext")->SetPropertySet("Ext0004", junk);
  // The flag is given as narrow text "1", which is not accepted, so entry 0 reads as unchecked
  // even though "doc" was written as checked.
  Nested(Nested(all, "Ext"), "Ext0001")->SetString("b_Ext", "1");
  CCheckedStringArray read;
  read.Exchange(all, ModeRead, false);
  // The added element has no "Ext" text and is skipped, so three of the four elements are read.
  ASSERT_EQ(read.GetSize(), 3u);
  EXPECT_EQ(read.Text(1), u"xls");
  EXPECT_EQ(read.Checked(0), 0u);
  EXPECT_EQ(read.Checked(2), 1u);
  EXPECT_EQ(read.Extra(2), u"x3");

  CCheckedStringArray none;
  CPropertySetPtr nothing;
  none.Exchange(nothing, ModeWriteAll, false);
  EXPECT_FALSE(nothing);
}

TEST(ExchangeHelpers, IndexedNamesAndNestedBlocks) {
  // The index is padded to four digits, and larger numbers keep all their digits.
  EXPECT_EQ(IndexedName("Site", 1), "Site0001");
  EXPECT_EQ(IndexedName("PerSiteSett", 12345), "PerSiteSett12345");

  struct Block {
    uint32_t v = 0;
    // The block's Exchange returns what ExchangeUInt32 returns. ExchangeNestedBlock stores the
    // block only when it wrote something.
    bool Exchange(CPropertySetPtr &set, ExchangeMode mode) {
      return ExchangeUInt32(set, mode, "V", v, 0);
    }
  } block;
  CPropertySetPtr set;
  ExchangeNestedBlock(set, ModeWriteChanged, "B", block);
  EXPECT_FALSE(set);  // a block that wrote nothing is not stored
  block.v = 5;
  ExchangeNestedBlock(set, ModeWriteChanged, "B", block);
  Block read;
  ExchangeNestedBlock(set, ModeRead, "B", read);
  EXPECT_EQ(read.v, 5u);
  read.v = 9;
  // Reading an absent key leaves the block as it was, so v stays 9.
  ExchangeNestedBlock(set, ModeRead, "Absent", read);
  EXPECT_EQ(read.v, 9u);
}
