// Sites, backup publishing agents, published PCs and the settings counter.
#include <gtest/gtest.h>

#include "model/RoundTrip.h"
#include "model/Sites.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Gives the agent two alternate addresses, one IPv4 and one IPv6, each with its own port.
std::unique_ptr<CBackupCtrlInfo> BusyAgent() {
  auto a = std::make_unique<CBackupCtrlInfo>();
  a->m_name = u"agent-2";
  a->m_priority = 3;
  a->m_ip = 1;
  a->m_altIPs.AddServer(u"10.1.1.1", 20002);
  a->m_altIPs.AddServer(u"fe80::1", 20005);
  return a;
}

// Moves the PC's RDP port and direct address away from their defaults alongside its MAC, protocol
// and timeout.
std::unique_ptr<CPCInfo> BusyPc() {
  auto pc = std::make_unique<CPCInfo>();
  pc->m_name = u"desk-7";
  pc->m_rdp.port = 3390;
  pc->m_rdp.direct = u"desk-7.lan";
  pc->m_mac = u"00-11-22-33-44-55";
  pc->m_protocol = 2;
  pc->m_connTimeout = 30;
  return pc;
}

}  // namespace

// Each record kind is written in every mode and read into a fresh object. CSettingsVersionInfo is
// filled by aggregate assignment in member order.
TEST(Sites, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      [] {
        auto s = std::make_unique<CSiteInfo>();
        s->m_name = u"Zürich";
        s->m_master = 1;
        return s;
      },
      [] { return std::make_unique<CSiteInfo>(); }, [](CSiteInfo &) {});
  modeltest::ExpectReadAfterWrite(
      [] {
        auto v = std::make_unique<CSettingsVersionInfo>();
        *v = {41, 1700000000, 9, u"{0F0E}"};
        return v;
      },
      [] { return std::make_unique<CSettingsVersionInfo>(); }, [](CSettingsVersionInfo &) {});
  modeltest::ExpectReadAfterWrite(
      BusyAgent, [] { return std::make_unique<CBackupCtrlInfo>(); }, [](CBackupCtrlInfo &) {});
  modeltest::ExpectReadAfterWrite(
      BusyPc, [] { return std::make_unique<CPCInfo>(); }, [](CPCInfo &) {});
}

// The constructed priority of 0 differs from the exchange default of 0xFFFFFFFF, so a fresh agent
// writes Priority=0 in ModeWriteChanged. The empty AltIPs list is left out.
TEST(Sites, BackupAgentPriorityConstructionDiffersFromDefault) {
  CBackupCtrlInfo fresh;
  CPropertySetPtr changed;
  fresh.Exchange(changed, ModeWriteChanged);
  uint32_t priority = 7;
  ASSERT_TRUE(changed->GetUInt32("Priority", priority));
  EXPECT_EQ(priority, 0u);
  EXPECT_EQ(changed->GetType("AltIPs"), PropertySets::PS_TYPE_NONE);

  CBackupCtrlInfo read;
  CPropertySetPtr empty = CPropertySet::Create();
  read.Exchange(empty, ModeRead);
  EXPECT_EQ(read.m_priority, 0xFFFFFFFFu);
}

// AltIPs is a semicolon list of host[:port] entries; an entry without a port gets 20002.
TEST(Sites, AltIPsTakePort20002WhenNoneIsGiven) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("AltIPs", u"10.1.1.1;10.1.1.2:20005");
  CBackupCtrlInfo agent;
  agent.Exchange(set, ModeRead);
  EXPECT_EQ(agent.m_altIPs.Servers(),
            (std::vector<ServerPair>{{u"10.1.1.1", 20002}, {u"10.1.1.2", 20005}}));
}
