// Sett_GetDefault through the exported C function: for every object type the
// default XML holds exactly the keys, types and values listed here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/PropertySetXml.h"
#include "common/FlatKeys.h"
#include "qzsett.h"

using PropertySets::CPropertySetPtr;

namespace {

using testkeys::Flatten;
using testkeys::Sorted;

// Checks that Sett_GetDefault returns, for each object type, XML whose flattened keys match fixed
// tables. It also covers name passing, the scheduler time window, rejection of unknown types, the
// XML root, a password size read from a registry file, and concurrent callers. DefaultKeys is the
// shared path. It calls Sett_GetDefault, parses the text under the RootXML root, frees it with
// Sett_FreeMem, flattens the property set into "path type value" lines and sorts them. Each case
// is then compared against Sorted(expected), so table order never matters. The fixture clears
// registry input before each test.
std::vector<std::string> DefaultKeys(uint32_t type, const char *name = nullptr) {
  char *xml = nullptr;
  EXPECT_EQ(Sett_GetDefault(static_cast<int>(type), &xml, name), 1) << std::hex << type;
  std::vector<std::string> lines;
  if (!xml) return lines;
  CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(xml, "RootXML");
  Sett_FreeMem(xml);
  EXPECT_TRUE(set) << "unparsable XML for type " << std::hex << type;
  if (set) Flatten(set, "", lines);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Defaults must come from the built-in values, not from a machine's registry.
class GetDefault : public ::testing::Test {
 protected:
  // The third argument 1 overwrites any value inherited from the environment. Because the file
  // cannot exist, registry lookups find nothing and the built-in values apply.
  void SetUp() override { setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-test.reg", 1); }
};

// Keys shared by types 1 and 15. Each entry is "key type value"; a value left empty, as in "Name s
// ", still keeps its trailing space.
const std::vector<std::string> kGenericServerKeys = {
    "Name s ",
    "Debug u 0",
    "Desc s ",
    "SiteID u 0",
    "VerAgent u 1",
    "UseDefSchedSett u 1",
    "UseDefAgentSett u 1",
    "OnSchedDis u 0",
    "SchedList/ObjectName s Sched",
    "SchedList/ObjectType u 4278190084",
};

// Takes a by value so the caller's table stays intact. Calls can nest: Plus(Plus(base, extras),
// more) yields base, then extras, then more.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Used both on its own for type 0xFF000006 and appended to type 15's keys, so both are checked
// against one list.
const std::vector<std::string> kMemberListDescriptor = {
    "Servers/ObjectName s Servers",        "Servers/ObjectType u 4278190086",
    "Servers/ObjectTypeStr s Typ",         "Servers/ObjectTypeDef u 4278190088",
    "Servers/ObjectType0000 u 4278190087", "Servers/ObjectType0001 u 4278190088",
    "Servers/ObjectType0002 u 4278190089", "Servers/ObjectType0003 u 4278190090",
    "Servers/ObjectType0004 u 4278190091", "Servers/ObjectType0005 u 4278190092",
};

}  // namespace

// Each entry must match exactly: an extra key, a missing key, a changed type letter or a changed
// value all fail the comparison for that type.
TEST_F(GetDefault, EveryTypeGivesExactlyItsKeys) {
  struct Case {
    uint32_t type;
    std::vector<std::string> keys;
  } cases[] = {
      {1, Plus(kGenericServerKeys,
               {"Enabled u 0", "Direct s ", "PortRDP u 3389", "PrintingEnabled u 1",
                "URLREdirEnabled u 1", "AllowClientCmd u 1", "UseRemoteApps u 0", "AppMonitor u 1",
                "WiaEnabled u 0", "ScanningEnabled u 1", "RemSessionNumber u 0",
                "RemClientName u 0", "PrnNameFma u 0", "SessionTimeout u 25",
                "SessionLogoffTimeout u 1", "ShellVersion u 2", "PrinterDriverAllowMode u 0",
                "UseDefPrintSett u 1", "MaxSessions u 1000"})},
      {15, Plus(Plus(kGenericServerKeys,
                     {"Enabled u 1", "Default u 0", "WildCard s *", "PoolMemberIndex u 0"}),
                kMemberListDescriptor)},
      {19,
       {"Name s ", "Servers/ObjectName s Servers", "Servers/ObjectType u 4278190081",
        "Enabled u 1"}},
      {20,
       {"Def u 0", "IP s ", "PublishType u 0", "Group/ObjectName s item",
        "Group/ObjectType u 4278190081", "Server/ObjectName s item",
        "Server/ObjectType u 4278190081"}},
      {37,
       {"RD_SYSTEM_HOST_NAME s ", "MAC s ", "OSType u 1", "Enabled u 1", "Description s ",
        "ConfrmShdw u 1", "FWSetts u 1", "InboundPorts s 50005:0:2147483647;", "OutboundPorts s ",
        "RepDsktp u 0", "Kiosk u 0", "ClntDsktp u 0", "LclAdminPW b 32", "PWBuffSize u 32"}},
      {0xFF000005,
       {"ID s ", "DisplayName s ", "Ignore u 0", "OvrDef u 0", "Port u 0", "Protocol u 0",
        "ConnectionTimeout u 300", "OnDisconnectTimeout u 300", "EndSessionTimeout u 0",
        "OnDisconnectMode u 4", "ComputerName s %Default%"}},
      {0xFF000006, kMemberListDescriptor},
      {0xFF000007, {"Name s ", "Typ u 0", "ID u 0", "Servers u 0"}},
      {0xFF000008, {"Name s ", "Typ u 1", "ID u 0"}},
      {0xFF000009, {"Name s ", "Typ u 2", "ID u 0", "GID s ", "Servers u 0"}},
      {0xFF00000A, {"Name s ", "Typ u 3", "ID u 0", "NPID s ", "Servers u 0"}},
      {0xFF00000B, {"Name s ", "Typ u 4", "ID u 0", "PID u 0"}},
      {0xFF00000C, {"Name s ", "Typ u 5", "ID u 0", "TID u 0"}},
  };
  // The hex type is streamed into the failure message so a mismatch names the type it came from.
  for (const Case &c : cases)
    EXPECT_EQ(DefaultKeys(c.type), Sorted(c.keys)) << "type 0x" << std::hex << c.type;
}

// The optional third argument becomes the ObjectName value under the type's group key. Passing
// nullptr gives an empty name, as the first case shows.
TEST_F(GetDefault, GenericValueTypesCarryNameAndCode) {
  struct Case {
    uint32_t type;
    const char *name;
    std::vector<std::string> keys;
  } cases[] = {
      {0xFF000001, nullptr, {"DWord/ObjectName s ", "DWord/ObjectType u 4278190081"}},
      {0xFF000002, "Count", {"Int/ObjectName s Count", "Int/ObjectType u 4278190082"}},
      {0xFF000003, "Filters", {"String/ObjectName s Filters", "String/ObjectType u 4278190083"}},
  };
  for (const Case &c : cases) EXPECT_EQ(DefaultKeys(c.type, c.name), Sorted(c.keys));

  // Non-ASCII names survive the trip (UTF-8 in, UTF-8 out).
  char *xml = nullptr;
  // The literal is split after the last hex escape because a \x escape takes every following hex
  // digit. Written as one literal, "e" would be read as part of the escape.
  ASSERT_EQ(Sett_GetDefault(static_cast<int>(0xFF000003), &xml,
                            "Gr\xC3\xB6\xC3\x9F"
                            "e"),
            1);
  // Searching for the raw bytes shows they reach the output unchanged.
  EXPECT_NE(std::string(xml).find("Gr\xC3\xB6\xC3\x9F"
                                  "e"),
            std::string::npos);
  Sett_FreeMem(xml);
}

TEST_F(GetDefault, SchedulerEntryIsOneHourFromNow) {
  char *xml = nullptr;
  // Reading the clock before and after the call brackets the moment the default start time is
  // taken.
  const long long before = static_cast<long long>(std::time(nullptr));
  ASSERT_EQ(Sett_GetDefault(static_cast<int>(0xFF000004), &xml, nullptr), 1);
  const long long after = static_cast<long long>(std::time(nullptr));
  CPropertySetPtr set = PropertySets::XmlToPropertySetUtf8(xml, "RootXML");
  Sett_FreeMem(xml);
  ASSERT_TRUE(set);
  // Exactly three entries are expected: Rep, Start and End.
  EXPECT_EQ(set->Count(), 3u);
  uint32_t rep = 0;
  EXPECT_TRUE(set->GetUInt32("Rep", rep));
  EXPECT_EQ(rep, 2u);
  std::u16string start, end;
  ASSERT_TRUE(PropertySets::GetText(set, "Start", start));
  ASSERT_TRUE(PropertySets::GetText(set, "End", end));
  // Start and End are decimal second counts stored as text. Narrowing each UTF-16 unit to char is
  // enough for digits.
  const long long s = std::stoll(std::string(start.begin(), start.end()));
  const long long e = std::stoll(std::string(end.begin(), end.end()));
  EXPECT_GE(s, before);
  EXPECT_LE(s, after);
  // End is one hour after start. It may be 3601 if start and end are read on either side of a
  // second boundary.
  EXPECT_TRUE(e - s == 3600 || e - s == 3601) << e - s;
}

TEST_F(GetDefault, UnknownTypesFailAndLeaveOutputAlone) {
  char marker = 'm';
  // Covers zero, a small gap in the numbering, a value past the highest numbered type, and the
  // three codes after 0xFF00000C. 0xFFFFFFFF becomes -1 once cast to int.
  for (uint32_t type : {0u, 6u, 41u, 0xFF00000Du, 0xFF00000Eu, 0xFF00000Fu, 0xFFFFFFFFu}) {
    char *xml = &marker;
    EXPECT_EQ(Sett_GetDefault(static_cast<int>(type), &xml, nullptr), 0) << std::hex << type;
    // The output pointer must still hold the marker address, so a failed call writes nothing
    // through it.
    EXPECT_EQ(xml, &marker);
  }
  // A null output pointer is rejected even for a valid type such as 1.
  EXPECT_EQ(Sett_GetDefault(1, nullptr, nullptr), 0);  // nowhere to put the text
}

TEST_F(GetDefault, TextIsXmlUnderRootXml) {
  char *xml = nullptr;
  ASSERT_EQ(Sett_GetDefault(19, &xml, nullptr), 1);
  const std::string text(xml);
  Sett_FreeMem(xml);
  EXPECT_NE(text.find("<RootXML"), std::string::npos);
  // Besides the RootXML element, the text must carry the datatypes namespace.
  EXPECT_NE(text.find("urn:schemas-microsoft-com:datatypes"), std::string::npos);
}

// The default local administrator password is a registry setting. Settings
// are read once per process, so the check runs in a child process of its own.
TEST_F(GetDefault, LocalAdminPasswordComesFromSettings) {
  // mkstemp replaces the trailing six X characters in place and opens the file, so each run gets
  // its own path.
  char path[] = "/tmp/qzsett-defaults-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string reg =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\Settings]\n"
      "\"DefaultLclAdminPW\"=\"a-much-longer-password\"\n";
  // A short write would leave a truncated registry file, so the full size is asserted.
  ASSERT_EQ(write(fd, reg.data(), reg.size()), static_cast<ssize_t>(reg.size()));
  close(fd);
  // 22 units and a terminator: 46 bytes, three blocks. "threadsafe" starts the
  // child afresh instead of forking this process with its settings loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reads the registry file set just before, then exits 0 only if both PWBuffSize and
  // LclAdminPW show 48. That is 46 bytes rounded up to three 16-byte blocks, against 32 by
  // default. Exit code 0 is the only pass.
  EXPECT_EXIT(
      {
        setenv("QZ_REGISTRY_FILE", path, 1);
        const std::vector<std::string> keys = DefaultKeys(37);
        const bool size = std::find(keys.begin(), keys.end(), "PWBuffSize u 48") != keys.end();
        const bool value = std::find(keys.begin(), keys.end(), "LclAdminPW b 48") != keys.end();
        std::exit(size && value ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The temporary file is removed whatever the child's result.
  std::remove(path);
}

// Any thread may ask for defaults at any time; every thread gets the same text.
TEST_F(GetDefault, ConcurrentCallersGetIdenticalText) {
  // Each type's text is captured once on this thread and used as the reference for every thread.
  const uint32_t types[] = {1, 15, 19, 20, 37, 0xFF000005, 0xFF000006, 0xFF00000B};
  std::vector<std::string> expected;
  for (uint32_t type : types) {
    char *xml = nullptr;
    ASSERT_EQ(Sett_GetDefault(static_cast<int>(type), &xml, nullptr), 1);
    expected.emplace_back(xml);
    Sett_FreeMem(xml);
  }
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  // Each thread writes only to its own result vector, so the threads need no locking between them.
  for (auto &result : results) {
    threads.emplace_back([&types, &result] {
      for (int round = 0; round < 5; ++round)
        for (uint32_t type : types) {
          char *xml = nullptr;
          // A failed call records "failed" instead of skipping. This keeps every position aligned
          // with its type, so the failure shows as a mismatch.
          if (Sett_GetDefault(static_cast<int>(type), &xml, nullptr) != 1) {
            result.emplace_back("failed");
            continue;
          }
          result.emplace_back(xml);
          Sett_FreeMem(xml);
        }
    });
  }
  for (std::thread &t : threads) t.join();
  for (const auto &result : results) {
    // Five rounds over the eight types give 40 entries per thread. Entry i belongs to types[i %
    // 8], so expected[i % 8] is its reference.
    ASSERT_EQ(result.size(), 5 * expected.size());
    for (size_t i = 0; i < result.size(); ++i) EXPECT_EQ(result[i], expected[i % expected.size()]);
  }
}
