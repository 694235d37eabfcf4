// Server address lists: text form, parsing, the three exchange helpers.
#include <gtest/gtest.h>

#include <thread>

#include "model/AddressLists.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// An entry is added before parsing so the result shows that parsing replaces the list rather than
// appending to it.
std::vector<ServerPair> Parsed(std::u16string_view text, uint32_t defaultPort) {
  CServerArray array;
  array.AddServer(u"stale", 1);  // parsing replaces
  array.ParseServerList(text, defaultPort);
  return array.Servers();
}

// The preset "<absent>" stays when GetText finds no text under the key, so tests can tell a
// missing value from an empty one.
std::u16string Text(const CPropertySetPtr &set, const char *key) {
  std::u16string text = u"<absent>";
  PropertySets::GetText(set, key, text);
  return text;
}

}  // namespace

TEST(ServerArray, FormatsHostsPortsAndBracketedV6) {
  CServerArray array;
  EXPECT_EQ(array.FormatServerList(), u"");
  // AddServer returns the index of the new entry, or -1 for an exact duplicate of host and port.
  // Port 0 formats as the bare host, and an IPv6 host is bracketed so its colons are not read as
  // the port separator.
  EXPECT_EQ(array.AddServer(u"gw1", 80), 0);
  EXPECT_EQ(array.AddServer(u"fe80::1", 443), 1);
  EXPECT_EQ(array.AddServer(u"gw2", 0), 2);
  EXPECT_EQ(array.AddServer(u"gw1", 80), -1);  // exact duplicate
  EXPECT_EQ(array.AddServer(u"GW1", 80), 3);   // hosts are case-sensitive
  EXPECT_EQ(array.FormatServerList(), u"gw1:80;[fe80::1]:443;gw2;GW1:80");
}

// In the first case, leading blanks are dropped but "b " keeps its trailing blank. Empty tokens
// are skipped, a missing port takes the default 7, and "c:x" gives port 0. A repeated pair is
// dropped. An unbracketed host with several colons is taken whole. Text between "]" and ":" is
// ignored, and "h: 12z" reads the digits 12. A blank text, or one with separators only, gives an
// empty list.
TEST(ServerArray, ParsesTokens) {
  using P = std::vector<ServerPair>;
  struct Case {
    std::u16string_view text;
    P expected;
  } cases[] = {
      {u" a:1;;b ;[::1]:9;[::1];c:x", {{u"a", 1}, {u"b ", 7}, {u"::1", 9}, {u"::1", 7}, {u"c", 0}}},
      {u"[1:2]:80", {}},  // its "]" lies before the second ":"
      {u"a:1;a:1;a:2", {{u"a", 1}, {u"a", 2}}},
      {u"fe80::1", {{u"fe80::1", 7}}},
      {u"[fe80::1]x:443", {{u"fe80::1", 443}}},
      {u"h: 12z", {{u"h", 12}}},
      {u"  ", {}},
      {u";;;", {}},
  };
  // Every case is parsed with default port 7; the failure message narrows the text character by
  // character.
  for (const Case &c : cases)
    EXPECT_EQ(Parsed(c.text, 7), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(ServerArray, FormatThenParseGivesTheSameList) {
  CServerArray array;
  array.AddServer(u"gw1", 80);
  array.AddServer(u"2001:db8::5", 8443);
  array.AddServer(u"10.0.0.1", 0);
  CServerArray copy;
  copy.ParseServerList(array.FormatServerList(), 0);
  EXPECT_TRUE(copy == array);
  copy.AddServer(u"extra", 1);
  EXPECT_TRUE(copy != array);
}

// For CIPPortArray the mode is part of copying and of equality, so two arrays with equal lists but
// different modes compare unequal.
TEST(ServerArray, CopyAssignAndCompare) {
  CIPPortArray a;
  a.SetIPPortMode(CIPPortArray::kList);
  a.AddServer(u"x", 1);
  CIPPortArray b(a);
  EXPECT_EQ(b.GetIPPortMode(), CIPPortArray::kList);
  EXPECT_TRUE(a == b);
  b.SetIPPortMode(CIPPortArray::kAll);
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  a = a;  // self-assignment keeps the list
  EXPECT_EQ(a.GetSize(), 1u);
  CServerArray plain;
  // Assigning a CIPPortArray to a plain CServerArray copies the pairs only.
  plain.Assign(a);  // a plain list takes the pairs
  EXPECT_EQ(plain.Servers(), a.Servers());
}

TEST(ServerArray, ConcurrentAssignmentsAndReadsAreSafe) {
  CServerArray shared, left, right;
  left.AddServer(u"left", 1);
  right.AddServer(u"right", 2);
  right.AddServer(u"right2", 3);
  // Two writers keep copying whole lists into shared while a reader formats it; each text read
  // must be empty or one complete list, never a mix of the two.
  std::thread t1([&] {
    for (int i = 0; i < 500; ++i) shared = left;
  });
  std::thread t2([&] {
    for (int i = 0; i < 500; ++i) shared = right;
  });
  std::thread t3([&] {
    for (int i = 0; i < 500; ++i) {
      const std::u16string text = shared.FormatServerList();
      EXPECT_TRUE(text.empty() || text == u"left:1" || text == u"right:2;right2:3");
    }
  });
  t1.join();
  t2.join();
  t3.join();
}

TEST(ExchangeServerList, WritesDefaultMarkerOrText) {
  // In every write mode a list equal to the default text, compared without regard to letter case,
  // is written as "<Default>", and any other list is written as its text. An empty list with an
  // empty default also gives "<Default>", but with a non-empty default the empty text itself is
  // stored as a wide string.
  for (ExchangeMode mode : {ModeWriteAll, ModeWriteTemplate, ModeWriteChanged}) {
    CServerArray array;
    array.AddServer(u"LocalHost", 81);  // letter case does not matter
    CPropertySetPtr set;
    // The set starts null; the first write creates it, and later calls add keys to the same set.
    ExchangeServerList(array, set, mode, "ProxyHTTP", "ProxyHTTPPort", "CGW_HTTPs", 81,
                       u"localhost:81");
    EXPECT_EQ(Text(set, "CGW_HTTPs"), u"<Default>") << mode;
    array.AddServer(u"other", 0);
    ExchangeServerList(array, set, mode, nullptr, nullptr, "CGW_HTTPs", 81, u"localhost:81");
    EXPECT_EQ(Text(set, "CGW_HTTPs"), u"LocalHost:81;other") << mode;
    CServerArray empty;
    ExchangeServerList(empty, set, mode, nullptr, nullptr, "CGW_FGWs", 80, u"");
    EXPECT_EQ(Text(set, "CGW_FGWs"), u"<Default>") << mode;
    ExchangeServerList(empty, set, mode, nullptr, nullptr, "Other", 80, u"gw:1");
    EXPECT_EQ(set->GetType("Other"), PropertySets::PS_TYPE_WSTRING) << "empty text is written";
    EXPECT_EQ(Text(set, "Other"), u"");
  }
}

// The "<default>" marker, in any letter case, parses the default text, and narrow text is read
// like wide text, with "a" taking port 81. Empty text empties the list. The legacy host and port
// are used only when the main key is absent and the port is unsigned or a non-negative signed
// number. Any other shape leaves the list as it was.
TEST(ExchangeServerList, ReadingRules) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    std::vector<ServerPair> expected;
  } cases[] = {
      {"marker restores default",
       [](CPropertySetPtr &s) { s->SetWString("CGW_HTTPs", u"<default>"); },
       {{u"localhost", 81}}},
      {"narrow text",
       [](CPropertySetPtr &s) { s->SetString("CGW_HTTPs", "a;b:2"); },
       {{u"a", 81}, {u"b", 2}}},
      {"empty text empties", [](CPropertySetPtr &s) { s->SetWString("CGW_HTTPs", u""); }, {}},
      {"legacy keys",
       [](CPropertySetPtr &s) {
         s->SetWString("ProxyHTTP", u"proxy");
         s->SetUInt32("ProxyHTTPPort", 8080);
       },
       {{u"proxy", 8080}}},
      {"legacy signed port",
       [](CPropertySetPtr &s) {
         s->SetWString("ProxyHTTP", u"proxy");
         s->SetInt32("ProxyHTTPPort", 8081);
       },
       {{u"proxy", 8081}}},
      {"legacy negative port ignored",
       [](CPropertySetPtr &s) {
         s->SetWString("ProxyHTTP", u"proxy");
         s->SetInt32("ProxyHTTPPort", -1);
       },
       {{u"kept", 5}}},
      {"legacy port as text ignored",
       [](CPropertySetPtr &s) {
         s->SetWString("ProxyHTTP", u"proxy");
         s->SetWString("ProxyHTTPPort", u"8080");
       },
       {{u"kept", 5}}},
      {"legacy host alone ignored",
       [](CPropertySetPtr &s) { s->SetWString("ProxyHTTP", u"proxy"); },
       {{u"kept", 5}}},
      {"number under key ignored",
       [](CPropertySetPtr &s) { s->SetUInt32("CGW_HTTPs", 3); },
       {{u"kept", 5}}},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    c.put(set);
    CServerArray array;
    // Each case starts from a list holding ("kept", 5), so the cases that must leave the list
    // alone show it unchanged.
    array.AddServer(u"kept", 5);
    ExchangeServerList(array, set, ModeRead, "ProxyHTTP", "ProxyHTTPPort", "CGW_HTTPs", 81,
                       u"localhost:81");
    EXPECT_EQ(array.Servers(), c.expected) << c.what;
  }
  // Without legacy keys an absent value leaves the list alone, even with them present.
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("ProxyHTTP", u"proxy");
  set->SetUInt32("ProxyHTTPPort", 8080);
  CServerArray array;
  array.AddServer(u"kept", 5);
  // With null legacy key names, the legacy values in the set are never consulted.
  ExchangeServerList(array, set, ModeRead, nullptr, nullptr, "CGW_HTTPs", 81, u"");
  EXPECT_EQ(array.Servers(), (std::vector<ServerPair>{{u"kept", 5}}));
}

TEST(ExchangeIPPortArray, StatesAndText) {
  struct Case {
    const char16_t *stored;  // null: absent
    uint32_t state;
    std::vector<ServerPair> list;
    const char16_t *written;
  } cases[] = {
      {nullptr, CIPPortArray::kNone, {}, u"<NONE>"},
      {u"<none>", CIPPortArray::kNone, {}, u"<NONE>"},
      {u"<all>", CIPPortArray::kAll, {}, u"<ALL>"},
      {u"1.2.3.4;[::1]:5", CIPPortArray::kList, {{u"1.2.3.4", 0}, {u"::1", 5}}, u"1.2.3.4;[::1]:5"},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    if (c.stored) set->SetWString("GWSlowConnIPs", c.stored);
    CIPPortArray array;
    // Starting in list mode with a stale entry shows that reading resets both the mode and the
    // list.
    array.SetIPPortMode(CIPPortArray::kList);
    array.AddServer(u"stale", 1);
    ExchangeIPPortArray(array, set, ModeRead, "GWSlowConnIPs");
    EXPECT_EQ(array.GetIPPortMode(), c.state);
    EXPECT_EQ(array.Servers(), c.list);
    CPropertySetPtr all;
    ExchangeIPPortArray(array, all, ModeWriteAll, "GWSlowConnIPs");
    EXPECT_EQ(Text(all, "GWSlowConnIPs"), c.written);
    CPropertySetPtr changed;
    ExchangeIPPortArray(array, changed, ModeWriteChanged, "GWSlowConnIPs");
    EXPECT_EQ(Text(changed, "GWSlowConnIPs"),
              c.state == CIPPortArray::kNone ? u"<absent>" : std::u16string(c.written));
  }
  CIPPortArray fresh;
  EXPECT_EQ(fresh.GetIPPortMode(), CIPPortArray::kNone);
}

TEST(ExchangeAltIPs, WrittenOnlyWhenNotEmptyReadWithAgentPort) {
  CServerArray array;
  CPropertySetPtr set;
  ExchangeAltIPs(array, set, ModeWriteAll);
  // An empty list writes no key, so the null set pointer is never filled in.
  EXPECT_FALSE(set);  // nothing written, no set created
  array.AddServer(u"10.1.1.1", 0);
  array.AddServer(u"agent", 30000);
  ExchangeAltIPs(array, set, ModeWriteTemplate);
  EXPECT_EQ(Text(set, "AltIPs"), u"10.1.1.1;agent:30000");
  CServerArray back;
  ExchangeAltIPs(back, set, ModeRead);
  // On reading, an entry without a port takes 20002, while an explicit port is kept.
  EXPECT_EQ(back.Servers(), (std::vector<ServerPair>{{u"10.1.1.1", 20002}, {u"agent", 30000}}));
  CPropertySetPtr none = CPropertySet::Create();
  ExchangeAltIPs(back, none, ModeRead);
  EXPECT_EQ(back.GetSize(), 2u);  // absent: kept
}
