// Servers: the generic server base, scheduler entries, the RDP record and the
// terminal server object.
#include <gtest/gtest.h>

#include "model/RoundTrip.h"
#include "model/Servers.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Moves fields away from their defaults. It includes a negative schedule start, an end beyond 32
// bits, a character outside the BMP that needs a UTF-16 surrogate pair, and a UDI set whose
// unknown key must be carried along unchanged.
std::unique_ptr<CTerminalServersInfo> BusyServer() {
  auto ts = std::make_unique<CTerminalServersInfo>();
  ts->m_name = u"ts-01";
  ts->m_enabled = 1;
  ts->m_debug = 1;
  ts->m_desc = u"Büro \U0001F5A5";
  ts->m_siteId = 3;
  ts->m_verAgent = 0;
  ts->m_onSchedDis = 1;
  ts->m_schedList = {{100, 200, 1}, {-5, 1700000000000, 2}};
  ts->m_udi = CPropertySet::Create();
  ts->m_udi->SetWString("Opaque", u"kept");
  ts->m_rdp.direct = u"ts-01.example";
  ts->m_rdp.port = 3390;
  ts->m_rdp.printingEnabled = 0;
  ts->m_rdp.wiaEnabled = 1;
  ts->m_rdp.sessionTimeout = 60;
  ts->m_rdp.shellVersion = 1;
  ts->m_rdp.useDefPrintSett = 0;
  ts->m_maxSessions = 50;
  return ts;
}

// Checks that the key is stored as an unsigned 32-bit value. If the read fails, 0xDEAD is returned
// so the mismatch shows.
uint32_t U32(const CPropertySetPtr &set, const char *key) {
  uint32_t v = 0xDEAD;
  EXPECT_EQ(set->GetType(key), PropertySets::PS_TYPE_UINT32) << key;
  set->GetUInt32(key, v);
  return v;
}

}  // namespace

// The busy server is checked in each mode, and the last lambda empties its schedule list.
TEST(TerminalServer, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusyServer, [] { return std::make_unique<CTerminalServersInfo>(); },
      [](CTerminalServersInfo &ts) { ts.m_schedList.clear(); });
  // A server at its exchange defaults round-trips as well.
  modeltest::ExpectReadAfterWrite(
      [] {
        // m_enabled is set to 1 because the exchange default is 1 while construction gives 0; this
        // leaves the object at its exchange defaults.
        auto ts = std::make_unique<CTerminalServersInfo>();
        ts->m_enabled = 1;
        return ts;
      },
      [] { return std::make_unique<CTerminalServersInfo>(); }, [](CTerminalServersInfo &) {});
}

// Reading an empty set resets every field to its exchange default, including the name set just
// before. Direct defaults to the name, which is empty here.
TEST(TerminalServer, EmptySetGivesExchangeDefaultsNotConstructionValues) {
  CTerminalServersInfo ts;
  ts.m_name = u"kept?";
  CPropertySetPtr empty = CPropertySet::Create();
  ts.Exchange(empty, ModeRead);
  EXPECT_EQ(ts.m_enabled, 1u);  // constructed 0
  EXPECT_EQ(ts.m_name, u"");
  EXPECT_EQ(ts.m_rdp.direct, u"");  // the (empty) name
  EXPECT_EQ(ts.m_rdp.port, 3389u);
  EXPECT_EQ(ts.m_rdp.shellVersion, 2);
  EXPECT_EQ(ts.m_maxSessions, 1000u);
}

// Direct is read as the Name when it is absent.
TEST(TerminalServer, DirectDefaultsToTheName) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("Name", u"host-a");
  CTerminalServersInfo ts;
  ts.Exchange(set, ModeRead);
  EXPECT_EQ(ts.m_rdp.direct, u"host-a");

  // ModeWriteChanged leaves Direct out while it equals the name. The comparison is case-sensitive,
  // so "HOST-A" is written.
  CPropertySetPtr changed;
  ts.Exchange(changed, ModeWriteChanged);
  EXPECT_EQ(changed->GetType("Direct"), PropertySets::PS_TYPE_NONE);  // equals the name
  ts.m_rdp.direct = u"HOST-A";
  CPropertySetPtr differs;
  ts.Exchange(differs, ModeWriteChanged);
  EXPECT_EQ(differs->GetType("Direct"), PropertySets::PS_TYPE_WSTRING);
}

// A numeric ShellVersion is cut to its low 16 bits; 2 stays 2 and any other value becomes 1
// (0x10002 → 2, 7 → 1). An absent value or text gives 2, and a signed 1 is accepted.
TEST(TerminalServer, ShellVersionReadRules) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    uint16_t expected;
  } cases[] = {
      {"absent", [](CPropertySetPtr &) {}, 2},
      {"7", [](CPropertySetPtr &s) { s->SetUInt32("ShellVersion", 7); }, 1},
      {"0", [](CPropertySetPtr &s) { s->SetUInt32("ShellVersion", 0); }, 1},
      {"1", [](CPropertySetPtr &s) { s->SetUInt32("ShellVersion", 1); }, 1},
      {"0x10002 (low 16 bits)", [](CPropertySetPtr &s) { s->SetUInt32("ShellVersion", 0x10002); },
       2},
      {"text is not converted", [](CPropertySetPtr &s) { s->SetWString("ShellVersion", u"1"); }, 2},
      {"signed 1", [](CPropertySetPtr &s) { s->SetInt32("ShellVersion", 1); }, 1},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    c.put(set);
    CTerminalServersInfo ts;
    ts.Exchange(set, ModeRead);
    EXPECT_EQ(ts.m_rdp.shellVersion, c.expected) << c.what;
  }
}

// Entries are looked up as Sched0001, Sched0002 and so on, and reading stops at the first missing
// name, so Sched0003 is never reached.
TEST(TerminalServer, SchedulerListStopsAtFirstGap) {
  CPropertySetPtr list = CPropertySet::Create();
  for (const char *name : {"Sched0001", "Sched0003"}) {
    CPropertySetPtr entry = CPropertySet::Create();
    entry->SetWString("Start", u"100");
    list->SetPropertySet(name, entry);
  }
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("SchedList", list);
  CTerminalServersInfo ts;
  ts.Exchange(set, ModeRead);
  ASSERT_EQ(ts.m_schedList.size(), 1u);
  EXPECT_EQ(ts.m_schedList[0].start, 100);
}

// Start and End are taken only from text, with a leading space skipped (" -42" → -42); the numeric
// Start is ignored and leaves 0. Rep read from narrow text "3" gives 3 and is written back as an
// unsigned number.
TEST(TerminalServer, SchedulerEntryTimesAreText) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("Start", 100);  // a number, not text
  set->SetWString("End", u" -42");
  set->SetString("Rep", "3");
  CSchedulerEntry entry;
  entry.Exchange(set, ModeRead);
  EXPECT_EQ(entry.start, 0);
  EXPECT_EQ(entry.end, -42);
  EXPECT_EQ(entry.rep, 3u);

  entry.start = 100;
  CPropertySetPtr out;
  entry.Exchange(out, ModeWriteChanged);  // always written
  std::u16string text;
  ASSERT_TRUE(PropertySets::GetText(out, "Start", text));
  EXPECT_EQ(text, u"100");
  EXPECT_EQ(U32(out, "Rep"), 3u);
}

// The UDI set is held by pointer, not copied, and written only when it has entries.
TEST(TerminalServer, UdiIsSharedAndWrittenOnlyWhenNotEmpty) {
  CPropertySetPtr udi = CPropertySet::Create();
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("UDI", udi);
  CTerminalServersInfo ts;
  ts.Exchange(set, ModeRead);
  EXPECT_EQ(ts.m_udi.get(), udi.get());
  CPropertySetPtr out;
  ts.Exchange(out, ModeWriteAll);
  EXPECT_EQ(out->GetType("UDI"), PropertySets::PS_TYPE_NONE);
  // Adding a key to the shared set makes the next write store that very set.
  udi->SetUInt32("X", 1);
  CPropertySetPtr out2;
  ts.Exchange(out2, ModeWriteAll);
  CPropertySetPtr stored;
  ASSERT_TRUE(out2->GetPropertySet("UDI", stored));
  EXPECT_EQ(stored.get(), udi.get());
}

// Traces: printing and scanning at 1 are left out while 0 is written as 2; WIA at 0 is written as
// 2 and at 1 as 1. The set starts null and is created by the call.
TEST(TerminalServer, PrintingSummaryForVdiClients) {
  struct Case {
    uint32_t printing, scanning, wia;
    uint32_t expectPrinting, expectScanning, expectWia;  // 0: absent
  } cases[] = {
      {1, 1, 0, 0, 0, 2},
      {0, 0, 1, 2, 2, 1},
  };
  for (const Case &c : cases) {
    RDPSettings rdp;
    rdp.printingEnabled = c.printing;
    rdp.scanningEnabled = c.scanning;
    rdp.wiaEnabled = c.wia;
    CPropertySetPtr set;
    WritePrintingSummary(rdp, set, u"");
    uint32_t v = 0;
    EXPECT_EQ(set->GetUInt32("PrintingEnabled", v) ? v : 0, c.expectPrinting);
    EXPECT_EQ(set->GetUInt32("ScanningEnabled", v) ? v : 0, c.expectScanning);
    EXPECT_EQ(set->GetUInt32("WiaEnabled", v) ? v : 0, c.expectWia);
    EXPECT_EQ(set->GetType("SessionTimeout"),
              PropertySets::PS_TYPE_NONE);  // unchanged keys stay out
  }
}
