/*
 * Tests the XML form of property sets, written by PropertySetToXmlUtf8 and PropertySetToXml and
 * read back by XmlToPropertySetUtf8 and XmlToPropertySet under a root element named RootXML. Each
 * entry becomes a child element with a datatypes attribute. The tests fix which values change type
 * on the way back, which data types the reader keeps or drops, how write depth and read nesting
 * limits act, and what both sides refuse. pugixml and a strict parser from the test helpers check
 * the written text on their own, and the UTF-16 and in-place readers are compared with the UTF-8
 * one.
 */
#include "core/PropertySetXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>
#include <string>

#include "platform/TextConv.h"
#include "core/StrictXmlParse.h"

using namespace PropertySets;

namespace {

// kUnlimitedDepth writes every nested level; tests pass a smaller depth to leave deeper sets out.
std::string ToXml(const CPropertySetPtr &s, uint32_t depth = kUnlimitedDepth) {
  return PropertySetToXmlUtf8(s, "RootXML", depth);
}

// dup is handed to the reader as its duplicate flag; with it, repeated set elements are kept as
// separate entries.
CPropertySetPtr FromXml(const std::string &xml, bool dup = false) {
  return XmlToPropertySetUtf8(xml, "RootXML", dup);
}

// Binds the dt prefix that the typed elements in hand-written documents use.
constexpr const char *kNs = "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"";

// Wraps body in a RootXML element that binds the dt prefix, as the writer's own output does.
std::string Doc(const std::string &body) {
  return std::string("<RootXML ") + kNs + ">" + body + "</RootXML>";
}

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
  // The writer emits no XML declaration.
  EXPECT_EQ(xml.find("<?xml"), std::string::npos);

  // Children appear in name order (Count, Delta, Name), not the order set; uint32 is written as
  // ui4, int32 as i4 and wide text as string.
  const char *expected[][3] = {
      {"Count", "ui4", "3"}, {"Delta", "i4", "-2"}, {"Name", "string", "abc"}};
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
  // Integer holds the value unsigned, so a cast back to int32 recovers -2.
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
  // A preserving wide string is written with xml:space="preserve" so that its spaces survive.
  EXPECT_NE(xml.find("xml:space=\"preserve\""), std::string::npos);

  CPropertySetPtr back = FromXml(xml);
  ASSERT_TRUE(back);
  // Narrow text comes back as wide text with the same characters; the markup characters are
  // escaped on write and restored on read.
  EXPECT_EQ(PS_TYPE_WSTRING, back->GetType("Narrow"));
  EXPECT_EQ(u"n <&> \"q\"", back->Find("Narrow")->Wide());
  EXPECT_EQ(PS_TYPE_WSTRING, back->GetType("Kept"));
  EXPECT_EQ(u"  two  spaces ", back->Find("Kept")->Wide());
  // An empty nested set writes an element with no children, which reads back as an empty wide
  // string, not as a set.
  EXPECT_EQ(PS_TYPE_WSTRING, back->GetType("Empty"));
  EXPECT_EQ(u"", back->Find("Empty")->Wide());
  EXPECT_EQ(u"", back->Find("Blank")->Wide());
}

TEST(PropertySetXml, EmptySetWritesBareRootAndReadsAsEmptyHandle) {
  std::string xml = ToXml(CPropertySet::Create());
  // An empty set and a null handle write the same bare root, and reading that root gives a null
  // handle rather than an empty set.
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

  // Depth 0 writes top's scalars but leaves Mid out entirely; depth 1 below keeps Mid but leaves
  // out Inner.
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

TEST(PropertySetXml, EmptyBinaryRoundTripsAtAnyDepth) {
  CPropertySetPtr nested = CPropertySet::Create();
  // An empty string with length 0 and, below, a null pointer with length 0 both store an empty
  // blob.
  nested->SetBinary("Empty", "", 0);
  nested->SetUInt32("Also", 1);
  CPropertySetPtr top = CPropertySet::Create();
  top->SetBinary("Empty", nullptr, 0);
  top->SetPropertySet("Nested", nested);
  const std::string xml = ToXml(top);
  // An empty blob is written as a self-closing element typed bin.base64.
  EXPECT_NE(xml.find("<Empty dt:dt=\"bin.base64\"/>"), std::string::npos) << xml;

  CPropertySetPtr back = FromXml(xml);
  CPropertySetPtr n;
  ASSERT_TRUE(back && back->GetPropertySet("Nested", n));
  for (const CPropertySetPtr &s : {back, n}) {
    const uint8_t *p = nullptr;
    // Seeded with 99 so the check shows that the read sets the size to 0.
    uint32_t size = 99;
    EXPECT_TRUE(s->GetBinary("Empty", p, size));
    EXPECT_EQ(0u, size);
  }
  EXPECT_EQ(PS_TYPE_UINT32, n->GetType("Also"));
}

TEST(PropertySetXml, BinaryRoundTripsAndBase64WhiteSpaceIsIgnored) {
  std::string bytes;
  // i*7 wraps modulo 256 when cast to char, so the 300 bytes include 0 and bytes above 0x7F.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 7));
  CPropertySetPtr s = CPropertySet::Create();
  s->SetBinary("B", bytes.data(), static_cast<uint32_t>(bytes.size()));
  CPropertySetPtr back = FromXml(ToXml(s));
  const uint8_t *p = nullptr;
  uint32_t n = 0;
  ASSERT_TRUE(back && back->GetBinary("B", p, n));
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char *>(p), n));

  // Line breaks and spaces inside base64 text are skipped: AQID followed by BA== yields the four
  // bytes 1, 2, 3, 4.
  back = FromXml(Doc("<B dt:dt=\"bin.base64\">AQID\n BA==\r\n</B>"));
  ASSERT_TRUE(back && back->GetBinary("B", p, n));
  EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), std::string(reinterpret_cast<const char *>(p), n));
}

// Each row: a typed element, and what reading it must give.
struct TypedCase {
  const char *element;
  PS_TYPE type;  // PS_TYPE_NONE: the element is dropped
  // Expected Integer() of the value; signed results are stored as 32-bit two's complement, so -5
  // becomes 0xFFFFFFFB.
  uint64_t integer;
};

TEST(PropertySetXml, ReaderMapsDataTypesAndDropsTheRest) {
  // i4, int, i2, i1, ui1, ui2 and boolean become INT32, ui8 becomes UINT64, and string or untyped
  // text becomes WSTRING; other types and numbers that are out of range or malformed drop the
  // element.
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
    // A valid sibling follows each case, so a dropped element must neither end the read nor lose
    // its neighbour.
    CPropertySetPtr back =
        FromXml(Doc(std::string(c.element) + "<Sibling dt:dt=\"ui4\">1</Sibling>"));
    ASSERT_TRUE(back);
    EXPECT_EQ(PS_TYPE_UINT32, back->GetType("Sibling"));
    EXPECT_EQ(c.type, back->GetType("V"));
    if (c.type != PS_TYPE_NONE && c.type != PS_TYPE_WSTRING) {
      EXPECT_EQ(c.integer, back->Find("V")->Integer());
    }
  }
}

TEST(PropertySetXml, MalformedOrForeignTextGivesEmptyHandle) {
  // Unterminated, mismatched, wrongly rooted or text-only documents, two roots, and a DOCTYPE with
  // an entity each give a null handle.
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
    // The UTF-16 reader must refuse the same texts.
    EXPECT_FALSE(XmlToPropertySet(qz::Utf8ToUtf16(text), "RootXML", false));
  }
}

TEST(PropertySetXml, DuplicateFlagAccumulatesSetsButScalarsReplace) {
  std::string xml =
      Doc("<S><A>1</A></S><S><A>2</A></S><V dt:dt=\"ui4\">1</V><V dt:dt=\"ui4\">2</V>");
  CPropertySetPtr single = FromXml(xml, false);
  CPropertySetPtr dup = FromXml(xml, true);
  ASSERT_TRUE(single && dup);
  // Without the flag, the two S elements and the two V elements each collapse to one entry, 2 in
  // all; with it, the two S stay separate while V still collapses, 3 in all, keeping the last
  // value, 2.
  EXPECT_EQ(2u, single->Count());
  EXPECT_EQ(3u, dup->Count());
  EXPECT_EQ(2u, dup->Find("V")->Integer());
  CPropertySetPtr first;
  ASSERT_TRUE(single->GetPropertySet("S", first));
  // Without the flag the later S replaced the earlier one, so the entry left holds A = 2.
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
  EXPECT_TRUE(FromXml(nested(kMaxXmlDepth - 1)));  // the deepest element at level 256
  // kMaxXmlDepth nested N elements put the deepest one a level too far, and the whole read fails
  // rather than cutting the tree short.
  EXPECT_FALSE(FromXml(nested(kMaxXmlDepth)));
  EXPECT_FALSE(FromXml(nested(100000)));
}

TEST(PropertySetXml, DeepTreeIsWrittenWithoutRecursion) {
  CPropertySetPtr top = CPropertySet::Create();
  CPropertySetPtr cur = top;
  for (int i = 0; i < 100000; ++i) {
    CPropertySetPtr next = CPropertySet::Create();
    cur->SetPropertySet("N", next);
    cur = next;
  }
  cur->SetUInt32("Leaf", 1);
  const std::string xml = ToXml(top);
  // Each of the 100,000 N levels has an opening and a closing tag, plus two for RootXML and two
  // for Leaf: 200,004 '<' characters.
  EXPECT_EQ(100000u * 2 + 4, static_cast<size_t>(std::count(xml.begin(), xml.end(), '<')));
  EXPECT_FALSE(FromXml(xml)) << "deeper than a reader takes";
  // Cutting the written depth to kMaxXmlDepth - 2 brings the document back within what the reader
  // accepts.
  EXPECT_TRUE(FromXml(ToXml(top, kMaxXmlDepth - 2)));
}

TEST(PropertySetXml, BrokenEncodingsBecomeReplacementCharacters) {
  // Narrow text is in the code page: broken UTF-8 is converted, not refused.
  CPropertySetPtr s = CPropertySet::Create();
  s->SetString("Bad", "\xff\xfe ok \xC0\x80");
  CPropertySetPtr back = FromXml(ToXml(s));
  ASSERT_TRUE(back);
  // Each bad byte becomes one U+FFFD: 0xFF and 0xFE give two, and the pair 0xC0 0x80 gives two
  // more.
  EXPECT_EQ(u"\uFFFD\uFFFD ok \uFFFD\uFFFD", back->Find("Bad")->Wide());
  EXPECT_EQ(u"\uFFFD\uFFFD ok \uFFFD\uFFFD",
            XmlToPropertySet(PropertySetToXml(s, "RootXML"), "RootXML")->Find("Bad")->Wide());

  // Broken UTF-8 in a document, and a lone surrogate in a UTF-16 document.
  back = FromXml(Doc("<A>\xC0\x80</A><B>x\xE2\x82</B>"));
  ASSERT_TRUE(back);
  EXPECT_EQ(u"\uFFFD\uFFFD", back->Find("A")->Wide());
  // The two trailing bytes after x, cut off by the end of the text, become a single U+FFFD.
  EXPECT_EQ(u"x\uFFFD", back->Find("B")->Wide());
  std::u16string wide = qz::Utf8ToUtf16(Doc("<A>a?b</A>"));
  // 0xD800 with no partner is a lone surrogate; the UTF-16 reader turns it into U+FFFD instead of
  // refusing the document.
  wide[wide.find(u'?')] = 0xD800;
  back = XmlToPropertySet(wide, "RootXML");
  ASSERT_TRUE(back);
  EXPECT_EQ(u"a\uFFFDb", back->Find("A")->Wide());
}

// Each row sets one entry that the XML form cannot carry.
struct RefusedCase {
  // Names the case in the failure trace.
  const char *fault;
  // Adds the unwritable entry to a set that already holds one valid value.
  void (*fill)(CPropertySet &s);
};

TEST(PropertySetXml, WriterRefusesWhatXmlCannotCarry) {
  // Refused: C0 controls other than tab, line feed and carriage return, U+FFFE and U+FFFF,
  // unpaired or misordered surrogates in either string kind, and names that are not plain XML
  // names in UTF-8, at any nesting depth.
  const RefusedCase cases[] = {
      {"control character in a wide value", [](CPropertySet &s) { s.SetWString("V", u"a\x01b"); }},
      {"NUL-free C0 control, narrow", [](CPropertySet &s) { s.SetString("V", "a\x1F"); }},
      {"vertical tab", [](CPropertySet &s) { s.SetWString("V", u"\v"); }},
      {"U+FFFE", [](CPropertySet &s) { s.SetWString("V", u"\uFFFE"); }},
      {"U+FFFF, narrow", [](CPropertySet &s) { s.SetString("V", "\xEF\xBF\xBF"); }},
      {"surrogate encoded in narrow text",
       [](CPropertySet &s) { s.SetString("V", "\xED\xA0\x80"); }},
      {"lone high surrogate",
       [](CPropertySet &s) {
         const char16_t t[] = {u'a', 0xD83D, u'b', 0};
         s.SetWString("V", t);
       }},
      {"lone high surrogate at the end",
       [](CPropertySet &s) {
         const char16_t t[] = {u'a', 0xD83D, 0};
         s.SetWString("V", t, true);
       }},
      {"lone low surrogate",
       [](CPropertySet &s) {
         const char16_t t[] = {0xDE00, 0};
         s.SetWString("V", t);
       }},
      {"pair in the wrong order",
       [](CPropertySet &s) {
         const char16_t t[] = {0xDE00, 0xD83D, 0};
         s.SetWString("V", t);
       }},
      {"empty name", [](CPropertySet &s) { s.SetUInt32("", 1); }},
      {"name starting with a digit", [](CPropertySet &s) { s.SetUInt32("1st", 1); }},
      {"name with a blank", [](CPropertySet &s) { s.SetUInt32("a b", 1); }},
      {"name with a colon", [](CPropertySet &s) { s.SetUInt32("x:y", 1); }},
      {"name with markup", [](CPropertySet &s) { s.SetUInt32("a<b", 1); }},
      {"name with a control character", [](CPropertySet &s) { s.SetUInt32("a\x01", 1); }},
      {"name that is not UTF-8", [](CPropertySet &s) { s.SetUInt32("n\xFF", 1); }},
      {"name of a nested set",
       [](CPropertySet &s) { s.SetPropertySet("-x", CPropertySet::Create()); }},
      {"inside a nested set: the whole write fails, nothing is dropped silently",
       [](CPropertySet &s) {
         CPropertySetPtr inner = CPropertySet::Create();
         inner->SetUInt32("Fine", 1);
         inner->SetWString("Bad", u"\x02");
         CPropertySetPtr mid = CPropertySet::Create();
         mid->SetPropertySet("Inner", inner);
         s.SetPropertySet("Mid", mid);
       }},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.fault);
    CPropertySetPtr s = CPropertySet::Create();
    // A valid entry sits alongside, so the test shows that one bad entry fails the whole write.
    s->SetUInt32("Good", 1);
    c.fill(*s);
    // Each case goes through both the UTF-8 and the UTF-16 writer; each must throw
    // CSWin32Exception carrying E_INVALIDARG, and returning text counts as a failure.
    for (int form = 0; form < 2; ++form) {
      try {
        if (form == 0)
          ToXml(s);
        else
          PropertySetToXml(s, "RootXML");
        ADD_FAILURE() << "written, form " << form;
      } catch (const CSWin32Exception &e) {
        EXPECT_EQ(E_INVALIDARG, e.GetHResult());
      }
    }
  }
  // The root name follows the same rule.
  EXPECT_THROW(PropertySetToXmlUtf8(CPropertySet::Create(), "Root XML"), CSWin32Exception);
  // A null root name is refused like an invalid one.
  EXPECT_THROW(PropertySetToXmlUtf8(CPropertySet::Create(), nullptr), CSWin32Exception);
}

TEST(PropertySetXml, ReaderRefusesWhatXmlCannotCarry) {
  const char *cases[] = {
      "<V dt:dt=\"string\">a&#1;b</V>",
      "<V dt:dt=\"string\">a&#x1F;</V>",
      "<V>a\x01</V>",
      "<V dt:dt=\"string\">&#xFFFE;</V>",
      "<V>\xEF\xBF\xBF</V>",
      "<V>&#xD800;</V>",
      "<V>\xED\xB0\x80</V>",
      "<V dt:dt=\"ui4\">1&#8;</V>",
      "<V dt:dt=\"bin.base64\">&#1;</V>",
      "<S><V\xEF\xBF\xBE>1</V\xEF\xBF\xBE></S>",
      // Names the writer could not write back: a prefix, a non-name character.
      "<a:V>1</a:V>",
      "<S><a:V>1</a:V></S>",
      "<V\xC2\xA7>1</V\xC2\xA7>",
  };
  for (const char *element : cases) {
    SCOPED_TRACE(element);
    // Each bad element follows a valid Fine element, so the refusal must cover the whole document,
    // not just the bad element.
    const std::string doc = Doc(std::string("<Fine>1</Fine>") + element);
    EXPECT_FALSE(FromXml(doc));
    // In UTF-16 a surrogate written as bytes is a broken sequence, which the
    // conversion has already replaced; the rest is refused in both forms.
    if (qz::IsValidUtf8(doc)) {
      EXPECT_FALSE(XmlToPropertySet(qz::Utf8ToUtf16(doc), "RootXML"));
    }
  }
  // Tab, line feed and carriage return are characters like any other.
  CPropertySetPtr back = FromXml(Doc("<V dt:dt=\"string\">&#9;&#10;&#13;\t</V>"));
  ASSERT_TRUE(back);
  // Character references for tab, line feed and carriage return, and a literal tab, all come back
  // as those same characters; &#13; stays a carriage return.
  EXPECT_EQ(u"\t\n\r\t", back->Find("V")->Wide());
}

// Text that holds every class of character the writer treats differently.
const char16_t kEveryClass[] =
    u"plain \t tab \n lf \r cr \r\n crlf & amp < lt > gt \" quot ' apos ]]> end "
    u"\u007F \u0080 \u00E9 \u07FF \u0800 \uD7FF \uE000 \uFFFD "
    u"\U00010000 \U0001F600 \U0010FFFF";

TEST(PropertySetXml, EveryCharacterClassSurvivesAndAStrictParserAgrees) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetWString("Wide", kEveryClass);
  s->SetWString("Kept", kEveryClass, true);
  s->SetString("Narrow", qz::Utf16ToUtf8(kEveryClass));
  s->SetUInt32(
      "Gr\xC3\xB6\xC3\x9F"
      "e",
      1);  // a name with non-ASCII letters
  // Underscore, dot, hyphen and a two-byte non-ASCII character are all legal after the first
  // character of a name.
  s->SetUInt32("_x.y-z\xC2\xB7", 2);
  const std::string xml = ToXml(s);
  // The UTF-16 writer gives exactly the UTF-8 writer's text, converted.
  EXPECT_EQ(qz::Utf8ToUtf16(xml), PropertySetToXml(s, "RootXML"));

  // A strict parser reads the same characters, carriage returns included.
  const qztest::StrictParse strict = qztest::ParseStrictly(xml);
  ASSERT_TRUE(strict.ok) << strict.error << "\n" << xml;
  int texts = 0;
  for (const auto &[name, text] : strict.leaves) {
    if (name == "Wide" || name == "Kept" || name == "Narrow") {
      // All three entries, preserving or not, wide or narrow, read as the same UTF-8 text, so no
      // spaces are trimmed and no line ends are changed.
      EXPECT_EQ(qz::Utf16ToUtf8(kEveryClass), text) << name;
      ++texts;
    }
  }
  EXPECT_EQ(3, texts);

  // Both reader forms must return the exact UTF-16 text for each entry and keep both unusual names
  // as UINT32.
  for (const CPropertySetPtr &back :
       {FromXml(xml), XmlToPropertySet(PropertySetToXml(s, "RootXML"), "RootXML")}) {
    ASSERT_TRUE(back);
    for (const char *name : {"Wide", "Kept", "Narrow"})
      EXPECT_EQ(kEveryClass, back->Find(name)->Wide()) << name;
    EXPECT_EQ(PS_TYPE_UINT32, back->GetType("Gr\xC3\xB6\xC3\x9F"
                                            "e"));
    EXPECT_EQ(PS_TYPE_UINT32, back->GetType("_x.y-z\xC2\xB7"));
  }
}

TEST(PropertySetXml, Base64PadsOnlyTheEnd) {
  struct Case {
    const char *text;
    int bytes;  // -1: the value is dropped
  } cases[] = {
      {"AQID", 3},          {"AQI=", 2},     {"AQ==", 1},  {"", 0},
      {" A Q\r\n= =\t", 1}, {"AQIDBA==", 4}, {"====", -1}, {"AA==AA==", -1},
      {"A===", -1},         {"AB=C", -1},    {"=AAA", -1}, {"AQI", -1},
      {"AQID=", -1},        {"AQ=\n=x", -1}, {"A!ID", -1}, {"AQID====", -1},
  };
  // Padding may only be one or two '=' at the very end, white space anywhere is skipped, and the
  // text without white space must be a multiple of four; anything else drops B while Next still
  // reads.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    CPropertySetPtr back =
        FromXml(Doc(std::string("<B dt:dt=\"bin.base64\">") + c.text + "</B><Next>1</Next>"));
    ASSERT_TRUE(back);
    // An untyped Next reads as wide text, which shows the read went on past B.
    EXPECT_EQ(PS_TYPE_WSTRING, back->GetType("Next"));
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    if (c.bytes < 0) {
      EXPECT_EQ(PS_TYPE_NONE, back->GetType("B"));
    } else {
      ASSERT_TRUE(back->GetBinary("B", p, n));
      EXPECT_EQ(static_cast<uint32_t>(c.bytes), n);
      if (n >= 1) {
        // Every valid case starts with the byte 1.
        EXPECT_EQ(1, p[0]);
      }
    }
  }
}

TEST(PropertySetXml, EmbeddedNulEndsNothingSilently) {
  // A NUL inside a document is not well-formed; the payload layer ends the
  // text at its first NUL before it gets here.
  EXPECT_FALSE(FromXml(Doc("<A>x") + std::string(1, '\0') + "y</A>"));
  // Bytes after the root, here a NUL and a '<', also fail the read rather than being ignored.
  EXPECT_FALSE(FromXml(Doc("<A>x</A>") + std::string(1, '\0') + "<"));
  // A wide value is stored up to its first NUL, so none reaches the writer.
  CPropertySetPtr s = CPropertySet::Create();
  s->Put("W", CPropertyValue::WString(std::u16string(u"ab\0cd", 5), false), false);
  EXPECT_EQ(u"ab", FromXml(ToXml(s))->Find("W")->Wide());
}

TEST(PropertySetXml, InPlaceReadMatchesTheCopyingRead) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetWString("T", u"x & y");
  s->SetUInt32("N", 7);
  std::string xml = ToXml(s);
  // The in-place reader takes a writable pointer into xml and its size rather than a string.
  CPropertySetPtr back = XmlToPropertySetUtf8InPlace(&xml[0], xml.size(), "RootXML");
  ASSERT_TRUE(back);
  // The '&' written as an entity comes back as a plain ampersand.
  EXPECT_EQ(u"x & y", back->Find("T")->Wide());
  EXPECT_EQ(7u, back->Find("N")->Integer());
}

TEST(PropertySetXml, Utf16FormMatchesUtf8Form) {
  CPropertySetPtr s = CPropertySet::Create();
  // A character above U+FFFF takes a surrogate pair in UTF-16 and must survive both forms.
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
