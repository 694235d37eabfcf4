// Write-then-read over random trees: the tree comes back the same, up to the
// documented changes (narrow and preserved strings read as wide strings, an
// empty nested set reads as an empty string), in both forms, and a strict
// parser accepts every text written.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/PropertySetXml.h"
#include "core/StrictXmlParse.h"
#include "platform/TextConv.h"

using namespace PropertySets;

namespace {

// Every choice comes from one mt19937 seeded per case, so a given seed always rebuilds the same
// tree and the seed shown by SCOPED_TRACE is enough to replay a failure.
class RandomTree {
 public:
  explicit RandomTree(uint32_t seed) : m_rng(seed) {}

  CPropertySetPtr Make(int depth) {
    CPropertySetPtr s = CPropertySet::Create();
    const int n = Pick(0, 8);
    for (int i = 0; i < n; ++i) {
      const std::string name = Name();
      // Case 8, the nested set, can only be drawn while depth > 0, so Make(4) nests at most four
      // levels below the root; each set draws 0 to 8 entries, and names come from a small
      // alphabet, so they can repeat within one set.
      switch (Pick(1, depth > 0 ? 8 : 7)) {
        case 1:
          s->SetUInt32(name.c_str(), static_cast<uint32_t>(m_rng()));
          break;
        case 2:
          s->SetInt32(name.c_str(), static_cast<int32_t>(m_rng()));
          break;
        case 3:
          // Each m_rng() call yields 32 bits, so one draw shifted into the high half and OR-ed
          // with a second fills all 64 bits.
          s->SetUInt64(name.c_str(), (uint64_t{m_rng()} << 32) | m_rng());
          break;
        case 4:
          s->SetString(name.c_str(), Utf8Text().c_str());
          break;
        case 5:
          // The flag is a coin flip, so both wide types appear; Dump maps the preserved one to a
          // plain wide string on the expected side.
          s->SetWString(name.c_str(), WideText(), Pick(0, 1) == 1);
          break;
        case 6: {
          // The length is 0 to 40 and any byte value can occur, zero bytes included, so the binary
          // encoding must carry arbitrary data.
          std::string bytes(static_cast<size_t>(Pick(0, 40)), '\0');
          for (char &c : bytes) c = static_cast<char>(m_rng());
          s->SetBinary(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()));
          break;
        }
        case 7:
          s->SetWString(name.c_str(), u"", false);
          break;
        case 8:
          s->SetPropertySet(name.c_str(), Make(depth - 1), Pick(0, 2) == 0);
          break;
      }
    }
    return s;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

  std::string Name() {
    static const char kFirst[] = "ABCDEFabcdef_";
    // sizeof counts the terminating NUL, so for the 13 characters the highest index is sizeof - 2
    // = 12; every name starts with a letter or underscore, which XML requires.
    std::string n(1, kFirst[Pick(0, sizeof kFirst - 2)]);
    const int extra = Pick(0, 3);
    // The literal holds 15 characters, indexed 0 to 14; digits, '.' and '-' are legal only after
    // the first character of an XML name.
    for (int i = 0; i < extra; ++i) n.push_back("xyz0123456789.-"[Pick(0, 14)]);
    return n;
  }

  std::u16string WideText() {
    static const char16_t *kPieces[] = {
        u"a",    u"Zz", u" ",      u"  ",     u"\t",     u"\n",         u"<",         u"&",
        u">",    u"\"", u"'",      u"\u00e9", u"\u4e2d", u"\U0001F600", u"]]>",       u"x y",
        u"\r\n", u"\r", u"\u007f", u"\uFFFD", u"&#1;",   u"\uE000",     u"\U0010FFFF"};
    // The pieces mix markup characters, whitespace runs, CR and CRLF, characters outside the BMP
    // and a literal character reference, so the writer's escaping and line-end handling are
    // exercised; 1 to 6 pieces keeps the text non-empty, and case 7 covers the empty string.
    constexpr int kCount = sizeof kPieces / sizeof kPieces[0];
    std::u16string t;
    const int n = Pick(1, 6);
    for (int i = 0; i < n; ++i) t += kPieces[Pick(0, kCount - 1)];
    return t;
  }

  // Narrow strings are the UTF-8 form of the same wide text, so after they read back as wide
  // strings the two dumps compare equal.
  std::string Utf8Text() { return qz::Utf16ToUtf8(WideText()); }

  std::mt19937 m_rng;
};

// A canonical dump with the documented read-back types applied.
void Dump(const CPropertySetPtr &s, std::string &out, bool asRead) {
  out += "{";
  for (const auto &[name, v] : s->GetEntries()) {
    out += name + "=";
    PS_TYPE t = v.Type();
    // Only the type tag is remapped; the switch below still reads the value through the accessor
    // of its real type.
    if (asRead && (t == PS_TYPE_STRING || t == PS_TYPE_WSTRING_PRESERVE)) t = PS_TYPE_WSTRING;
    // An empty or missing nested set gets a fixed tag with no value, which has to equal the dump
    // of the empty string the reader returns in its place.
    if (asRead && t == PS_TYPE_SET && (!v.NestedSet() || v.NestedSet()->Empty())) {
      out += "6:;";
      continue;
    }
    out += std::to_string(t) + ":";
    switch (v.Type()) {
      case PS_TYPE_SET:
        Dump(v.NestedSet(), out, asRead);
        break;
      case PS_TYPE_STRING:
        out += v.Narrow();
        break;
      case PS_TYPE_WSTRING:
      case PS_TYPE_WSTRING_PRESERVE:
        out += qz::Utf16ToUtf8(v.Wide());
        break;
      case PS_TYPE_BINARY:
        // The raw bytes go into the dump unescaped; it is only ever compared, never printed as
        // text.
        out += std::string(reinterpret_cast<const char *>(v.Blob()->Data()), v.Blob()->Size());
        break;
      default:
        out += std::to_string(v.Integer());
        break;
    }
    out += ";";
  }
  out += "}";
}

std::string Canonical(const CPropertySetPtr &s, bool asRead) {
  std::string out;
  // A null handle, as a failed or empty read returns, dumps as "", which never equals a non-empty
  // expected dump.
  if (s) Dump(s, out, asRead);
  return out;
}

}  // namespace

TEST(XmlRoundTrip, RandomTreesSurviveWriteThenRead) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RandomTree gen(seed);
    CPropertySetPtr tree = gen.Make(4);
    if (tree->Empty()) continue;  // an empty root reads as an empty handle
    // The expected side applies the read-back type changes, while the read trees below are dumped
    // as they are, since they already hold the read-back types.
    const std::string expected = Canonical(tree, true);
    const std::string utf8 = PropertySetToXmlUtf8(tree, "RootXML");
    const qztest::StrictParse strict = qztest::ParseStrictly(utf8);
    // Strictness is checked before the round trip, and the written text is printed so a rejected
    // document can be inspected.
    ASSERT_TRUE(strict.ok) << strict.error << "\n" << utf8;
    ASSERT_EQ(expected, Canonical(XmlToPropertySetUtf8(utf8, "RootXML", true), false));
    ASSERT_EQ(
        expected,
        Canonical(XmlToPropertySet(PropertySetToXml(tree, "RootXML"), "RootXML", true), false));
  }
}
