/*
 * Unit tests for CPropertySet and its handle helpers: fixed type codes, typed reads that refuse
 * other types, unsigned-byte ordering of names, duplicate entries and replacement, visitor and
 * enumerator walks, shared nested sets and blobs, and teardown of deep chains. ReferenceSet states
 * the ordering and replacement rules as a plain vector of pairs. A seeded random test drives it
 * and a real set with the same puts, removes and finds, and compares counts, lookups and full
 * listings as it goes. Further tests take entries one at a time out of large sets and check what
 * remains.
 */
#include "core/PropertySet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace PropertySets;

namespace {

// Records what Accept presents, as "name:type" strings.
struct RecordingVisitor : IPropertyVisitor {
  // One string per visit, in call order; wide strings record only their preserve flag and blobs
  // only their length, so tests compare names, types and order rather than contents.
  std::vector<std::string> seen;
  void VisitBinary(const char *n, const uint8_t *, uint32_t len) override {
    seen.push_back(std::string(n) + ":bin" + std::to_string(len));
  }
  void VisitWString(const char *n, const char16_t *, bool preserve) override {
    seen.push_back(std::string(n) + (preserve ? ":wsp" : ":ws"));
  }
  void VisitString(const char *n, const char *t) override {
    seen.push_back(std::string(n) + ":s=" + t);
  }
  void VisitUInt64(const char *n, uint64_t v) override {
    seen.push_back(std::string(n) + ":u64=" + std::to_string(v));
  }
  void VisitInt32(const char *n, int32_t v) override {
    seen.push_back(std::string(n) + ":i32=" + std::to_string(v));
  }
  void VisitUInt32(const char *n, uint32_t v) override {
    seen.push_back(std::string(n) + ":u32=" + std::to_string(v));
  }
  // A nested set is recorded without descending into it, so only the top level of the visited set
  // appears.
  void VisitPropertySet(const char *n, const CPropertySetPtr &) override {
    seen.push_back(std::string(n) + ":set");
  }
};

}  // namespace

TEST(PropertySet, TypeCodesAreFixed) {
  // Stored data and peers test these numbers directly.
  EXPECT_EQ(0u, PS_TYPE_NONE);
  EXPECT_EQ(1u, PS_TYPE_SET);
  EXPECT_EQ(2u, PS_TYPE_UINT32);
  EXPECT_EQ(3u, PS_TYPE_INT32);
  EXPECT_EQ(4u, PS_TYPE_UINT64);
  EXPECT_EQ(5u, PS_TYPE_STRING);
  EXPECT_EQ(6u, PS_TYPE_WSTRING);
  EXPECT_EQ(7u, PS_TYPE_BINARY);
  // PS_TYPE_WSTRING_PRESERVE is 8, after BINARY rather than next to WSTRING, so no new type can be
  // slotted between them without failing here.
  EXPECT_EQ(8u, PS_TYPE_WSTRING_PRESERVE);
}

TEST(PropertySet, SettingAnotherTypeReplacesTheEntry) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetUInt32("X", 5);
  s->SetWString("X", u"five");
  EXPECT_EQ(PS_TYPE_WSTRING, s->GetType("X"));
  EXPECT_EQ(1u, s->Count());
  // Seeded with 7 so the check below shows that a failed read leaves the output at its earlier
  // value.
  uint32_t u = 7;
  EXPECT_FALSE(s->GetUInt32("X", u));
  EXPECT_EQ(7u, u);
}

TEST(PropertySet, TypedReadsAcceptOnlyTheirTypes) {
  CPropertySetPtr s = CPropertySet::Create();
  s->SetInt32("Signed", -4);
  s->SetUInt64("Big", 1ull << 40);
  s->SetString("Narrow", "abc");
  s->SetWString("Wide", u"w\u00e9", false);
  s->SetWString("Kept", u"  x ", true);

  // A signed value answers GetUInt32 with true but leaves the output alone.
  uint32_t u = 99;
  EXPECT_TRUE(s->GetUInt32("Signed", u));
  EXPECT_EQ(99u, u);
  // Big holds 2^40, a UInt64 entry; GetUInt32 refuses it and every other non-UInt32 type, and u
  // stays 99 throughout.
  EXPECT_FALSE(s->GetUInt32("Big", u));
  EXPECT_FALSE(s->GetUInt32("Narrow", u));
  EXPECT_FALSE(s->GetUInt32("Missing", u));
  EXPECT_EQ(99u, u);

  const char *narrow = nullptr;
  // GetString reads only narrow entries, and GetWString only wide ones; the free GetText below
  // accepts either kind.
  EXPECT_FALSE(s->GetString("Wide", narrow));
  EXPECT_TRUE(s->GetString("Narrow", narrow));
  EXPECT_STREQ("abc", narrow);

  const char16_t *wide = nullptr;
  EXPECT_TRUE(s->GetWString("Kept", wide));
  EXPECT_EQ(std::u16string(u"  x "), wide);
  EXPECT_FALSE(s->GetWString("Narrow", wide));

  std::u16string text;
  // GetText converts narrow text to UTF-16, so both string kinds read back; an integer entry or an
  // empty handle gives false.
  EXPECT_TRUE(GetText(s, "Wide", text));
  EXPECT_EQ(u"w\u00e9", text);
  EXPECT_TRUE(GetText(s, "Narrow", text));
  EXPECT_EQ(u"abc", text);
  EXPECT_FALSE(GetText(s, "Signed", text));
  EXPECT_FALSE(GetText(CPropertySetPtr(), "Wide", text));

  EXPECT_EQ(PS_TYPE_NONE, s->GetType("Missing"));
  EXPECT_EQ(nullptr, s->Find("Missing"));
  // Integer returns the full 64 bits, here 1099511627776, with no truncation to 32.
  EXPECT_EQ((1ull << 40), s->Find("Big")->Integer());
}

TEST(PropertySet, NamesOrderAsUnsignedBytesPrefixFirst) {
  CPropertySetPtr s = CPropertySet::Create();
  for (const char *n : {"b", "ab", "a", "Ab", "\xC3\xA9", "a0"}) s->SetUInt32(n, 1);
  std::vector<std::string> order;
  for (const auto &e : s->GetEntries()) order.push_back(e.first);
  // Names compare as unsigned bytes with a prefix first: 'A' (0x41) comes before 'a' (0x61), 'a'
  // before 'a0' and 'ab', and the name starting with byte 0xC3 sorts last because that byte is
  // above every ASCII byte.
  EXPECT_EQ((std::vector<std::string>{"Ab", "a", "a0", "ab", "b", "\xC3\xA9"}), order);
}

TEST(PropertySet, DuplicatesKeepInsertionOrderAndEnumeratorSeesEachNameOnce) {
  CPropertySetPtr s = CPropertySet::Create();
  // A third argument of true adds a duplicate entry; false replaces an existing entry of that
  // name.
  s->Put("b", CPropertyValue::UInt32(1), false);
  s->Put("a", CPropertyValue::UInt32(2), false);
  s->Put("a", CPropertyValue::UInt32(3), true);

  RecordingVisitor v;
  Accept(s, v);
  // Accept visits both 'a' entries in the order they were added (2, then 3), then 'b'.
  EXPECT_EQ((std::vector<std::string>{"a:u32=2", "a:u32=3", "b:u32=1"}), v.seen);

  // The enumerator yields each name once, in the same sorted order, and keeps returning false
  // after the end.
  CPropertySetEnum e(s);
  ASSERT_TRUE(e.Next());
  EXPECT_STREQ("a", e.CurrentName());
  ASSERT_TRUE(e.Next());
  EXPECT_STREQ("b", e.CurrentName());
  EXPECT_FALSE(e.Next());
  EXPECT_FALSE(e.Next());

  // Replace mode drops only the first of the duplicates and appends the new one.
  s->Put("a", CPropertyValue::UInt32(4), false);
  RecordingVisitor v2;
  Accept(s, v2);
  EXPECT_EQ((std::vector<std::string>{"a:u32=3", "a:u32=4", "b:u32=1"}), v2.seen);

  // Remove drops every entry with the name, so the second call finds nothing and the count stays
  // at 1.
  EXPECT_TRUE(s->Remove("a"));
  EXPECT_EQ(1u, s->Count());
  EXPECT_FALSE(s->Remove("a"));
  EXPECT_EQ(1u, s->Count());
}

TEST(PropertySet, AcceptPresentsEveryTypeAndSkipsNone) {
  CPropertySetPtr s = CPropertySet::Create();
  const uint8_t bytes[] = {1, 2, 3};
  s->SetBinary("Bin", bytes, 3);
  s->SetWString("W", u"x", false);
  s->SetWString("WP", u"x", true);
  s->SetString("S", "n");
  s->SetUInt64("U64", 9);
  s->SetInt32("I", -1);
  s->SetUInt32("U", 1);
  s->SetPropertySet("Set", CPropertySet::Create());
  // A default CPropertyValue has type NONE and Accept skips it, so nine entries give eight visits.
  s->Put("Zero", CPropertyValue(), false);
  RecordingVisitor v;
  Accept(s, v);
  // Visits come in name order (Bin, I, S, Set, U, U64, W, WP), not in the order the entries were
  // set.
  EXPECT_EQ((std::vector<std::string>{"Bin:bin3", "I:i32=-1", "S:s=n", "Set:set", "U:u32=1",
                                      "U64:u64=9", "W:ws", "WP:wsp"}),
            v.seen);
  RecordingVisitor none;
  // A null handle is walked as a set with no entries: no visit and no crash.
  Accept(CPropertySetPtr(), none);
  EXPECT_TRUE(none.seen.empty());
}

TEST(PropertySet, HandleFormsEmptinessAndClear) {
  CPropertySetPtr h;
  // IsEmpty treats a null handle and a set with no entries alike.
  EXPECT_TRUE(IsEmpty(h));
  EXPECT_TRUE(IsEmpty(CPropertySet::Create()));
  SetUInt32(h, "N", 3);  // creates the set
  ASSERT_TRUE(h);
  EXPECT_FALSE(IsEmpty(h));
  SetWString(h, "T", u"t");
  EXPECT_EQ(PS_TYPE_WSTRING, h->GetType("T"));
  EXPECT_TRUE(Remove(h, "T"));
  Clear(h);
  EXPECT_TRUE(h);  // an empty set, not an empty handle
  EXPECT_TRUE(IsEmpty(h));
  CPropertySetPtr none;
  // Clear on a null handle also leaves a live, empty set behind, as the check below shows.
  Clear(none);
  EXPECT_TRUE(none);
}

TEST(PropertySet, NestedSetsAndBlobsAreSharedNotCopied) {
  CPropertySetPtr parent = CPropertySet::Create();
  CPropertySetPtr child = CPropertySet::Create();
  parent->SetPropertySet("Child", child);
  child->SetUInt32("Later", 42);  // visible through the parent
  CPropertySetPtr fetched;
  ASSERT_TRUE(parent->GetPropertySet("Child", fetched));
  EXPECT_EQ(child.get(), fetched.get());
  uint32_t v = 0;
  EXPECT_TRUE(fetched->GetUInt32("Later", v));
  EXPECT_EQ(42u, v);

  // Binary values copy the caller's bytes once, then share them.
  uint8_t buf[] = {9, 8, 7};
  parent->SetBinary("B", buf, sizeof buf);
  std::memset(buf, 0, sizeof buf);
  const uint8_t *p = nullptr;
  uint32_t len = 0;
  ASSERT_TRUE(parent->GetBinary("B", p, len));
  ASSERT_EQ(3u, len);
  EXPECT_EQ(9, p[0]);
  // Copying a value shares its blob: the copy points at the same buffer as the stored entry.
  CPropertyValue copy = *parent->Find("B");
  EXPECT_EQ(parent->Find("B")->Blob().get(), copy.Blob().get());

  // A type-1 value without a set, and a binary value without bytes.
  parent->SetPropertySet("NoSet", CPropertySetPtr());
  EXPECT_EQ(PS_TYPE_SET, parent->GetType("NoSet"));
  EXPECT_TRUE(parent->GetPropertySet("NoSet", fetched));
  EXPECT_FALSE(fetched);
  // A null pointer with length 5 stores a binary entry with no bytes, which reads back with length
  // 0.
  parent->SetBinary("Nothing", nullptr, 5);
  ASSERT_TRUE(parent->GetBinary("Nothing", p, len));
  EXPECT_EQ(0u, len);
}

TEST(PropertySet, HandleAssignmentIsSelfSafe) {
  CPropertySetPtr a = CPropertySet::Create();
  a->SetUInt32("K", 1);
  // The alias turns the next line into a self-assignment; the set must stay alive and keep its
  // single entry.
  CPropertySetPtr &alias = a;
  a = alias;
  ASSERT_TRUE(a);
  EXPECT_EQ(1u, a->Count());
  CPropertySetPtr b = a;
  // Moving in a second handle to the same set must also leave it alive, with one entry.
  a = std::move(b);
  EXPECT_EQ(1u, a->Count());
}

TEST(PropertySet, DeepChainIsReleasedWithoutRecursion) {
  // A recursive teardown of this chain would overflow the stack.
  CPropertySetPtr top = CPropertySet::Create();
  CPropertySetPtr cur = top;
  // One million sets nested under "N"; once cur is reset, only top holds the head of the chain.
  for (int i = 0; i < 1000000; ++i) {
    CPropertySetPtr next = CPropertySet::Create();
    cur->SetPropertySet("N", next);
    cur = next;
  }
  // Dropping cur first leaves top as the only owner, so resetting top releases the whole chain in
  // one go.
  cur.reset();
  top.reset();
  SUCCEED();
}

TEST(PropertySet, SharedSubtreeOutlivesOneParent) {
  CPropertySetPtr shared = CPropertySet::Create();
  shared->SetUInt32("V", 5);
  {
    CPropertySetPtr p1 = CPropertySet::Create();
    p1->SetPropertySet("S", shared);
    // Clear drops p1's reference to shared, and p1 then goes out of scope; shared still has its
    // own handle and its value.
    Clear(p1);
  }
  uint32_t v = 0;
  EXPECT_TRUE(shared->GetUInt32("V", v));
  EXPECT_EQ(5u, v);
}

namespace {

// The ordering and replacement rules written out plainly: entries by name,
// entries of one name in the order added; a replacing put drops the first
// entry of its name, every put goes after the entries of its name.
class ReferenceSet {
 public:
  void Put(const std::string &name, uint32_t v, bool dup) {
    auto first = std::find_if(m_items.begin(), m_items.end(),
                              [&](const auto &e) { return e.first == name; });
    if (!dup && first != m_items.end()) m_items.erase(first);
    // The new entry goes before the first entry whose name is greater, which is after every entry
    // of its own name; std::string orders "N10" before "N2", as a byte-wise order does.
    auto after =
        std::find_if(m_items.begin(), m_items.end(), [&](const auto &e) { return e.first > name; });
    m_items.insert(after, {name, v});
  }
  // Removes every entry of the name and reports whether any went.
  bool Remove(const std::string &name) {
    const size_t before = m_items.size();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&](const auto &e) { return e.first == name; }),
                  m_items.end());
    return m_items.size() != before;
  }
  // Returns the first entry of the name, the one the set's Find is expected to match.
  const uint32_t *Find(const std::string &name) const {
    for (const auto &e : m_items)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  const std::vector<std::pair<std::string, uint32_t>> &Items() const { return m_items; }

 private:
  std::vector<std::pair<std::string, uint32_t>> m_items;
};

// Flattens the set into name and value pairs so a listing can be compared with ReferenceSet::Items
// directly; every entry in these tests is a UInt32.
std::vector<std::pair<std::string, uint32_t>> Listed(const CPropertySetPtr &s) {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (const auto &[name, value] : s->GetEntries())
    out.emplace_back(name, static_cast<uint32_t>(value.Integer()));
  return out;
}

}  // namespace

// Sets of a few to a few thousand entries, built and taken apart in random
// order (large sets keep out-of-order puts aside and removals as marks, so
// the interleavings are what can go wrong).
TEST(PropertySet, RandomOperationsMatchTheOrderingRules) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Every fourth seed uses 3000 names, so repeats are rare and the set grows large; the others
    // use 4 + 7*seed names (11 for seed 1, 277 for seed 39), so names recur often.
    const int names = seed % 4 == 0 ? 3000 : static_cast<int>(4 + seed * 7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    CPropertySetPtr s = CPropertySet::Create();
    ReferenceSet ref;
    for (int op = 0; op < 4000; ++op) {
      const std::string name = "N" + std::to_string(pick(names));
      const uint32_t v = rng();
      // Of ten outcomes, four are replacing puts, one a duplicate put, two removes, two finds and
      // one a size check, which also compares a full listing one time in eight.
      switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
          s->Put(name.c_str(), CPropertyValue::UInt32(v), false);
          ref.Put(name, v, false);
          break;
        case 4:
          s->Put(name.c_str(), CPropertyValue::UInt32(v), true);
          ref.Put(name, v, true);
          break;
        case 5:
        case 6:
          ASSERT_EQ(ref.Remove(name), s->Remove(name.c_str())) << op;
          break;
        case 7:
        case 8: {
          const uint32_t *want = ref.Find(name);
          const CPropertyValue *got = s->Find(name.c_str());
          ASSERT_EQ(want != nullptr, got != nullptr) << op;
          if (want) {
            ASSERT_EQ(*want, got->Integer()) << op;
          }
          break;
        }
        default:
          ASSERT_EQ(ref.Items().size(), s->Count()) << op;
          ASSERT_EQ(ref.Items().empty(), s->Empty()) << op;
          if (pick(8) == 0) {
            ASSERT_EQ(ref.Items(), Listed(s)) << op;
          }
          break;
      }
    }
    // A final full comparison catches any difference that the sampled listings missed.
    ASSERT_EQ(ref.Items(), Listed(s));
  }
}

TEST(PropertySet, TakingEntriesOneByOneOutOfALargeSetStaysCheap) {
  // The object cache hands out and removes one entry per get: 100,000 such
  // takes must not cost a pass over the set each.
  CPropertySetPtr cache = CPropertySet::Create();
  for (uint32_t i = 0; i < 100000; ++i) cache->SetUInt32(("T17_" + std::to_string(i)).c_str(), i);
  ASSERT_EQ(100000u, cache->Count());
  // Every even index is found and removed, which leaves the 50,000 odd ones.
  for (uint32_t i = 0; i < 100000; i += 2) {
    const std::string name = "T17_" + std::to_string(i);
    const CPropertyValue *v = cache->Find(name.c_str());
    ASSERT_TRUE(v && v->Integer() == i) << i;
    ASSERT_TRUE(cache->Remove(name.c_str()));
  }
  EXPECT_EQ(50000u, cache->Count());
  EXPECT_EQ(nullptr, cache->Find("T17_0"));
  EXPECT_EQ(1u, cache->Find("T17_1")->Integer());
  size_t odd = 0;
  // Summing value % 2 counts the odd values; 50,000 means only odd entries remain.
  for (const auto &[name, value] : cache->GetEntries()) odd += value.Integer() % 2;
  EXPECT_EQ(50000u, odd);
}

TEST(PropertySet, TakePropertySetIsGetThenRemoveOfASet) {
  for (const uint32_t size : {3u, 5000u}) {  // small sets settle at once, large ones keep marks
    SCOPED_TRACE(size);
    CPropertySetPtr s = CPropertySet::Create();
    for (uint32_t i = 0; i < size; ++i) s->SetUInt32(("U" + std::to_string(i)).c_str(), i);
    CPropertySetPtr first = CPropertySet::Create(), second = CPropertySet::Create();
    first->SetUInt32("Which", 1);
    second->SetUInt32("Which", 2);
    s->SetPropertySet("Obj0007", first);
    // The third argument true adds a second entry named Obj0007 instead of replacing the first.
    s->SetPropertySet("Obj0007", second, true);

    CPropertySetPtr out;
    EXPECT_FALSE(s->TakePropertySet("U1", out)) << "not a set: neither taken nor removed";
    EXPECT_FALSE(out);
    EXPECT_TRUE(s->Find("U1"));
    EXPECT_FALSE(s->TakePropertySet("Obj0008", out));
    EXPECT_FALSE(s->TakePropertySet(nullptr, out));

    ASSERT_TRUE(s->TakePropertySet("Obj0007", out));
    ASSERT_EQ(first.get(), out.get()) << "the first of the name, not a copy";
    EXPECT_EQ(nullptr, s->Find("Obj0007")) << "every entry of the name goes";
    // size counts only the U entries, so the count shows that both Obj0007 entries went.
    EXPECT_EQ(size, s->Count());
    EXPECT_FALSE(s->TakePropertySet("Obj0007", out));
    EXPECT_EQ(first.get(), out.get()) << "a failed take leaves the output untouched";
  }
}
