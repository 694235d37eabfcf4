#include "core/PropertySetXml.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "platform/TextConv.h"

using namespace PropertySets;

namespace {

std::string ToXml(const CPropertySetPtr &s, uint32_t depth = kUnlimitedDepth) {
  return PropertySetToXmlUtf8(s, "RootXML", depth);
}

CPropertySetPtr FromXml(const std::string &xml, bool dup = false) {
  return XmlToPropertySetUtf8(xml, "RootXML", dup);
}

constexpr const char *kNs = "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"";

std::string Doc(const std::string &body) { return std::string("<RootXML ") + kNs + ">" + body + "</RootXML>"; }

}  // namespace

TEST(PropertySetXml, WritesRootNamespaceTypesAndEntryOrder) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetWString("Name", u"abc");
  s->SetInt32("Delta", -2);
  s->SetUInt32("Count", 3);
  std::string xml = ToXml(s);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  pugi::xml_node root = doc.document_element();
  EXPECT_STREQ("RootXML", root.name());
  EXPECT_STREQ("urn:schemas-microsoft-com:datatypes", root.attribute("xmlns:dt").value());
  EXPECT_EQ(xml.find("<?xml"), std::string::npos);

  const char *expected[][3] = {{"Count", "ui4", "3"}, {"Delta", "i4", "-2"}, {"Name", "string", "abc"}};
  int i = 0;
  for (pugi::xml_node c : root.children()) {
    ASSERT_LT(i, 3);
    EXPECT_STREQ(expected[i][0], c.name());
    EXPECT_STREQ(expected[i][1], c.attribute("dt:dt").value());
    EXPECT_STREQ(expected[i][2], c.child_value());
    ++i;
  }
  EXPECT_EQ(3, i);

  CPropertySetPtr back = FromXml(xml);
  ASSERT_TRUE(back);
  EXPECT_EQ(3u, back->Count());
  EXPECT_EQ(PS_TYPE_UINT32, back->GetType("Count"));
  EXPECT_EQ(PS_TYPE_INT32, back->GetType("Delta"));
  EXPECT_EQ(-2, static_cast<int32_t>(back->Find("Delta")->Integer()));
  EXPECT_EQ(u"abc", back->Find("Name")->Wide());
}

TEST(PropertySetXml, TypeChangesOnTheWayBack) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetString("Narrow", "n <&> \"q\"");
  s->SetWString("Kept", u"  two  spaces ", true);
  s->SetPropertySet("Empty", CPropertySet::Create());
  s->SetWString("Blank", u"", false);
  std::string xml = ToXml(s);
  EXPECT_NE(xml.find("xml:space=\"preserve\""), std::string::npos);

  CPropertySetPtr back = FromXml(xml);
  ASSERT_TRUE(back);
  EXPECT_EQ(PS_TYPE_WSTRING, back->GetType("Narrow"));
  EXPECT_EQ(u"n <&> \"q\"", back->Find("Narrow")->Wide());
  EXPECT_EQ(PS_TYPE_WSTRING, back->GetType("Kept"));
  EXPECT_EQ(u"  two  spaces ", back->Find("Kept")->Wide());
  EXPECT_EQ(PS_TYPE_WSTRING, back->GetType("Empty"));
  EXPECT_EQ(u"", back->Find("Empty")->Wide());
  EXPECT_EQ(u"", back->Find("Blank")->Wide());
}

TEST(PropertySetXml, EmptySetWritesBareRootAndReadsAsEmptyHandle) {
  std::string xml = ToXml(CPropertySet::Create());
  EXPECT_EQ(xml, ToXml(CPropertySetPtr()));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  EXPECT_FALSE(doc.document_element().first_child());
  EXPECT_FALSE(FromXml(xml));
}

TEST(PropertySetXml, DepthLimitOmitsDeeperSets) {
  CPropertySetPtr inner = CPropertySet::Create();
  inner->SetUInt32("Deep", 1);
  CPropertySetPtr mid = CPropertySet::Create();
  mid->SetPropertySet("Inner", inner);
  mid->SetUInt32("MidValue", 2);
  CPropertySetPtr top = CPropertySet::Create();
  top->SetPropertySet("Mid", mid);
  top->SetUInt32("TopValue", 3);

  CPropertySetPtr d0 = FromXml(ToXml(top, 0));
  ASSERT_TRUE(d0);
  EXPECT_EQ(PS_TYPE_NONE, d0->GetType("Mid"));
  EXPECT_EQ(PS_TYPE_UINT32, d0->GetType("TopValue"));

  CPropertySetPtr d1 = FromXml(ToXml(top, 1));
  CPropertySetPtr m;
  ASSERT_TRUE(d1 && d1->GetPropertySet("Mid", m));
  EXPECT_EQ(PS_TYPE_UINT32, m->GetType("MidValue"));
  EXPECT_EQ(PS_TYPE_NONE, m->GetType("Inner"));

  CPropertySetPtr all = FromXml(ToXml(top));
  CPropertySetPtr i;
  ASSERT_TRUE(all && all->GetPropertySet("Mid", m) && m->GetPropertySet("Inner", i));
  EXPECT_EQ(PS_TYPE_UINT32, i->GetType("Deep"));
}

TEST(PropertySetXml, ZeroLengthBinaryFailsTopLevelButDropsOnlyItsNestedSet) {
  CPropertySetPtr top = CPropertySet::Create();
  top->SetBinary("Empty", "", 0);
  try {
    ToXml(top);
    FAIL() << "a zero-length binary must fail the write";
  } catch (const CSWin32Exception &e) {
    EXPECT_EQ(E_INVALIDARG, e.GetHResult());
  }

  CPropertySetPtr bad = CPropertySet::Create();
  bad->SetBinary("Empty", "", 0);
  bad->SetUInt32("Also", 1);
  CPropertySetPtr ok = CPropertySet::Create();
  ok->SetPropertySet("Bad", bad);
  ok->SetUInt32("Good", 7);
  CPropertySetPtr back = FromXml(ToXml(ok));
  ASSERT_TRUE(back);
  EXPECT_EQ(PS_TYPE_NONE, back->GetType("Bad"));
  EXPECT_EQ(PS_TYPE_UINT32, back->GetType("Good"));
}

TEST(PropertySetXml, BinaryRoundTripsAndBase64WhiteSpaceIsIgnored) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 7));
  CPropertySetPtr s = CPropertySet::Create();
  s->SetBinary("B", bytes.data(), static_cast<uint32_t>(bytes.size()));
  CPropertySetPtr back = FromXml(ToXml(s));
  const uint8_t *p = nullptr;
  uint32_t n = 0;
  ASSERT_TRUE(back && back->GetBinary("B", p, n));
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char *>(p), n));

  back = FromXml(Doc("<B dt:dt=\"bin.base64\">AQID\n BA==\r\n</B>"));
  ASSERT_TRUE(back && back->GetBinary("B", p, n));
  EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), std::string(reinterpret_cast<const char *>(p), n));
}

// Each row: a typed element, and what reading it must give.
struct TypedCase {
  const char *element;
  PS_TYPE type;  // PS_TYPE_NONE: the element is dropped
  uint64_t integer;
};

TEST(PropertySetXml, ReaderMapsDataTypesAndDropsTheRest) {
  const TypedCase cases[] = {
      {"<V dt:dt=\"ui4\">4294967295</V>", PS_TYPE_UINT32, 4294967295u},
      {"<V dt:dt=\"i4\">-5</V>", PS_TYPE_INT32, 0xFFFFFFFBu},
      {"<V dt:dt=\"int\">12</V>", PS_TYPE_INT32, 12},
      {"<V dt:dt=\"i2\">-2</V>", PS_TYPE_INT32, 0xFFFFFFFEu},
      {"<V dt:dt=\"i1\">-1</V>", PS_TYPE_INT32, 0xFFFFFFFFu},
      {"<V dt:dt=\"ui1\">255</V>", PS_TYPE_INT32, 255},
      {"<V dt:dt=\"ui2\">65535</V>", PS_TYPE_INT32, 65535},
      {"<V dt:dt=\"boolean\">1</V>", PS_TYPE_INT32, 1},
      {"<V dt:dt=\"boolean\">0</V>", PS_TYPE_INT32, 0},
      {"<V dt:dt=\"ui8\">18446744073709551615</V>", PS_TYPE_UINT64, ~0ull},
      {"<V dt:dt=\"string\">x</V>", PS_TYPE_WSTRING, 0},
      {"<V>untyped</V>", PS_TYPE_WSTRING, 0},
      {"<V dt:dt=\"i8\">5</V>", PS_TYPE_NONE, 0},
      {"<V dt:dt=\"r8\">1.5</V>", PS_TYPE_NONE, 0},
      {"<V dt:dt=\"dateTime\">2020-01-01T00:00:00</V>", PS_TYPE_NONE, 0},
      {"<V dt:dt=\"ui4\">-1</V>", PS_TYPE_NONE, 0},
      {"<V dt:dt=\"ui4\">4294967296</V>", PS_TYPE_NONE, 0},
      {"<V dt:dt=\"ui4\">12abc</V>", PS_TYPE_NONE, 0},
      {"<V dt:dt=\"ui1\">256</V>", PS_TYPE_NONE, 0},
      {"<V dt:dt=\"bin.base64\">!!!!</V>", PS_TYPE_NONE, 0},
      // A dt attribute outside the datatypes namespace is no data type.
      {"<V xmlns:other=\"urn:x\" other:dt=\"ui4\">7</V>", PS_TYPE_WSTRING, 0},
      // Any prefix bound to the namespace counts.
      {"<V xmlns:q=\"urn:schemas-microsoft-com:datatypes\" q:dt=\"ui4\">7</V>", PS_TYPE_UINT32, 7},
  };
  for (const TypedCase &c : cases) {
    SCOPED_TRACE(c.element);
    CPropertySetPtr back = FromXml(Doc(std::string(c.element) + "<Sibling dt:dt=\"ui4\">1</Sibling>"));
    ASSERT_TRUE(back);
    EXPECT_EQ(PS_TYPE_UINT32, back->GetType("Sibling"));
    EXPECT_EQ(c.type, back->GetType("V"));
    if (c.type != PS_TYPE_NONE && c.type != PS_TYPE_WSTRING) {
      EXPECT_EQ(c.integer, back->Find("V")->Integer());
    }
  }
}

TEST(PropertySetXml, MalformedOrForeignTextGivesEmptyHandle) {
  const char *cases[] = {
      "",
      "not xml",
      "<RootXML><A>1</A>",
      "<RootXML><A>1</B></RootXML>",
      "<Other><A>1</A></Other>",
      "<RootXML>text only</RootXML>",
      "<RootXML><A>1</A></RootXML><RootXML><A>2</A></RootXML>",
      "<!DOCTYPE r [<!ENTITY e \"x\">]><RootXML><A>&e;</A></RootXML>",
  };
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(FromXml(text));
    EXPECT_FALSE(XmlToPropertySet(qz::Utf8ToUtf16(text), "RootXML", false));
  }
}

TEST(PropertySetXml, DuplicateFlagAccumulatesSetsButScalarsReplace) {
  std::string xml = Doc("<S><A>1</A></S><S><A>2</A></S><V dt:dt=\"ui4\">1</V><V dt:dt=\"ui4\">2</V>");
  CPropertySetPtr single = FromXml(xml, false);
  CPropertySetPtr dup = FromXml(xml, true);
  ASSERT_TRUE(single && dup);
  EXPECT_EQ(2u, single->Count());
  EXPECT_EQ(3u, dup->Count());
  EXPECT_EQ(2u, dup->Find("V")->Integer());
  CPropertySetPtr first;
  ASSERT_TRUE(single->GetPropertySet("S", first));
  EXPECT_EQ(u"2", first->Find("A")->Wide());
}

TEST(PropertySetXml, NestingBeyondTheLimitFailsTheWholeRead) {
  auto nested = [](int levels) {
    std::string body;
    for (int i = 0; i < levels; ++i) body += "<N>";
    body += "x";
    for (int i = 0; i < levels; ++i) body += "</N>";
    return Doc(body);
  };
  EXPECT_TRUE(FromXml(nested(kMaxXmlDepth - 2)));
  EXPECT_FALSE(FromXml(nested(kMaxXmlDepth)));
  EXPECT_FALSE(FromXml(nested(100000)));
}

TEST(PropertySetXml, InvalidTextNeverCrashes) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetString("Bad", "\xff\xfe ok");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  s->SetWString("Lone", lone);
  CPropertySetPtr back = FromXml(ToXml(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(u"\uFFFD\uFFFD ok", back->Find("Bad")->Wide());
  EXPECT_EQ(u"a\uFFFDb", back->Find("Lone")->Wide());
  // Invalid UTF-8 inside the document itself.
  EXPECT_TRUE(FromXml(Doc("<A>\xC0\x80</A>")));
}

TEST(PropertySetXml, Utf16FormMatchesUtf8Form) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetWString("T", u"\u00e9\U0001F600");
  std::u16string wide = PropertySetToXml(s, "RootXML");
  EXPECT_EQ(qz::Utf8ToUtf16(ToXml(s)), wide);
  CPropertySetPtr back = XmlToPropertySet(wide, "RootXML");
  ASSERT_TRUE(back);
  EXPECT_EQ(u"\u00e9\U0001F600", back->Find("T")->Wide());
}

TEST(PropertySetXml, InitializeComModes) {
  EXPECT_EQ(S_OK, InitializeCom(1));
  EXPECT_EQ(S_OK, InitializeCom(2));
  EXPECT_EQ(S_OK, InitializeCom(3));
  EXPECT_EQ(0, InitializeCom(7));
}
