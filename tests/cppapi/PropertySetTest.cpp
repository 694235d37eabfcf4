// The public property set: a value that owns its whole tree.
#include <gtest/gtest.h>

#include <thread>

#include "qzsett/PropertySet.h"

using qzsett::PropertySet;

namespace {

// Sample builds six top-level entries of five value types plus one nested set, and every test here
// relies on these exact names and values: 25, -4, 5000000000, "Grüße", "narrow", Depth 2 and Icon
// {1, 2, 3}.
PropertySet Sample() {
  PropertySet child;
  child.SetUInt32("Depth", 2);
  child.SetBinary("Icon", {1, 2, 3});
  PropertySet set;
  set.SetUInt32("MaxSessions", 25);
  set.SetInt32("Offset", -4);
  // 5000000000 is above the uint32_t maximum of 4294967295, so this value fits only the 64-bit
  // setter.
  set.SetUInt64("Big", 5000000000ull);
  set.SetText("Name", "Grüße");
  set.SetNarrowText("Key", "narrow");
  set.SetSet("Inner", child);
  return set;
}

}  // namespace

TEST(PublicPropertySet, KeepsEveryTypeAndReadsTextOfBothWidths) {
  const PropertySet set = Sample();
  // The names were set as MaxSessions, Offset, Big, Name, Key and Inner, but they are expected
  // back in byte-wise sorted order, not insertion order.
  EXPECT_EQ((std::vector<std::string>{"Big", "Inner", "Key", "MaxSessions", "Name", "Offset"}),
            set.Names());
  // SetText stores a WString and SetNarrowText stores a String, yet GetText reads both kinds, as
  // the two reads below show.
  EXPECT_EQ(PropertySet::Type::WString, set.TypeOf("Name"));
  EXPECT_EQ(PropertySet::Type::String, set.TypeOf("Key"));
  EXPECT_EQ(PropertySet::Type::None, set.TypeOf("Missing"));
  uint32_t u = 0;
  int32_t i = 0;
  uint64_t q = 0;
  std::string text;
  EXPECT_TRUE(set.GetUInt32("MaxSessions", u));
  EXPECT_EQ(25u, u);
  EXPECT_TRUE(set.GetInt32("Offset", i));
  EXPECT_EQ(-4, i);
  EXPECT_TRUE(set.GetUInt64("Big", q));
  EXPECT_EQ(5000000000ull, q);
  EXPECT_TRUE(set.GetText("Name", text));
  EXPECT_EQ("Grüße", text);
  EXPECT_TRUE(set.GetText("Key", text));
  EXPECT_EQ("narrow", text);

  // A mistyped or absent value leaves the output alone.
  u = 7;
  // A getter matches the stored type exactly: a uint32 read of an int32 or a text value fails just
  // as a missing name does.
  EXPECT_FALSE(set.GetUInt32("Offset", u));
  EXPECT_FALSE(set.GetUInt32("Name", u));
  EXPECT_FALSE(set.GetUInt32("Missing", u));
  EXPECT_EQ(7u, u);
}

TEST(PublicPropertySet, CopiesShareNothing) {
  PropertySet original = Sample();
  PropertySet copy = original;
  PropertySet inner;
  ASSERT_TRUE(copy.GetSet("Inner", inner));
  inner.SetUInt32("Depth", 99);
  // GetSet hands out a separate set, so a change to a nested value reaches the copy only when the
  // changed set is written back with SetSet.
  copy.SetSet("Inner", inner);
  copy.SetUInt32("MaxSessions", 1);

  PropertySet untouched;
  ASSERT_TRUE(original.GetSet("Inner", untouched));
  uint32_t depth = 0, sessions = 0;
  untouched.GetUInt32("Depth", depth);
  original.GetUInt32("MaxSessions", sessions);
  EXPECT_EQ(2u, depth);
  EXPECT_EQ(25u, sessions);

  // Copies go to other threads and are changed there while the original is read here.
  std::thread worker([c = PropertySet(original)]() mutable {
    for (uint32_t n = 0; n < 2000; ++n) c.SetUInt32("MaxSessions", n);
  });
  for (int n = 0; n < 2000; ++n) original.GetUInt32("MaxSessions", sessions);
  worker.join();
  EXPECT_EQ(25u, sessions);
}

TEST(PublicPropertySet, AMovedFromSetIsEmptyAndUsable) {
  PropertySet a = Sample();
  PropertySet b = std::move(a);
  EXPECT_EQ(6u, b.Count());
  // After the move, the source must report Empty and still accept new entries.
  EXPECT_TRUE(a.Empty());  // NOLINT(bugprone-use-after-move): the documented state
  a.SetUInt32("Again", 1);
  EXPECT_EQ(1u, a.Count());
}

TEST(PublicPropertySet, TravelsAsXmlAndRefusesWhatIsNotSuch) {
  const PropertySet set = Sample();
  const std::string xml = set.ToXml();
  EXPECT_NE(std::string::npos, xml.find("<RootXML"));
  PropertySet back;
  ASSERT_TRUE(PropertySet::FromXml(xml, back));
  // The round trip is checked by comparing the serialised text, and then by reading the nested
  // binary value back.
  EXPECT_EQ(xml, back.ToXml());
  std::vector<uint8_t> icon;
  PropertySet inner;
  ASSERT_TRUE(back.GetSet("Inner", inner));
  ASSERT_TRUE(inner.GetBinary("Icon", icon));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), icon);

  PropertySet kept;
  kept.SetUInt32("Kept", 1);
  // The three inputs are an empty string, text that is not XML, and well-formed XML whose root is
  // not RootXML. Each must fail and leave kept with its single entry.
  for (const char *bad :
       {"", "not xml",
        "<Other><A dt:dt=\"ui4\" xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">1</A></Other>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(PropertySet::FromXml(bad, kept));
    EXPECT_EQ(1u, kept.Count());
  }
  // An empty set serialises to an empty string, not to an empty RootXML element.
  EXPECT_EQ("", PropertySet().ToXml());
}
