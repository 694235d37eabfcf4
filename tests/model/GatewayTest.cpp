// Gateway settings and the certificate request lookup.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "model/Gateway.h"
#include "model/RoundTrip.h"
#include "platform/TextConv.h"
#include "support/Paths.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

std::unique_ptr<CGatewayInfo> BusyGateway() {
  auto g = std::make_unique<CGatewayInfo>(u"gw-1");
  g->m_enabled = 1;
  g->m_ranId = 5;
  g->m_gatewayIPs.AddServer(u"10.0.0.1", 81);
  g->m_html5Port = 8443;
  g->m_useCmp = 0;
  g->m_strongStr = u"HIGH:!aNULL";
  g->m_macAllowExcept = {u"00-11", u"22-33"};
  // The target list is cleared first because a new gateway's list writes as "<Default>".
  g->m_httpTargets.ClearServers();
  g->m_httpTargets.AddServer(u"px", 3128);
  g->m_forwardGateways.AddServer(u"fe80::1", 80);
  // The slow-connection list is set to the all mode, so the round trip covers that mode too.
  g->m_slowConnIPs.SetIPPortMode(CIPPortArray::kAll);
  g->m_bindAddress = u"192.168.1.5";
  g->m_certSettings.m_keySize = 2048;
  g->m_certSettings.m_commonName = u"gw.example";
  g->m_certSettings.m_reqFileLocation = u"/srv/req.csr";  // keeps the file lookup out
  return g;
}

// Text returns "<absent>" when the key is missing, so a missing key shows in the comparison.
std::string Text(const CPropertySetPtr &set, const char *key) {
  std::u16string text;
  if (!PropertySets::GetText(set, key, text)) return "<absent>";
  return qz::Utf16ToUtf8(text);
}

}  // namespace

TEST(Gateway, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusyGateway, [] { return std::make_unique<CGatewayInfo>(); },
      [](CGatewayInfo &g) {
        g.m_macAllowExcept.clear();
        g.m_macAllowOnly.clear();
      });
}

TEST(Gateway, NewGatewayWritesOnlyItsAddressListsWhenOnlyChangesCount) {
  CGatewayInfo gateway;
  CPropertySetPtr set;
  // Only the three address list keys and "Enabled" appear in the set.
  gateway.Exchange(set, ModeWriteChanged);
  std::vector<std::string> own;
  for (const auto &[name, value] : set->GetEntries()) own.push_back(name);
  // The base contributes "Enabled" (0 differs from its default 1).
  EXPECT_EQ(own, (std::vector<std::string>{"CGW_FGWs", "CGW_HTTPs", "CGW_IPs", "Enabled"}));
  EXPECT_EQ(Text(set, "CGW_HTTPs"), "<Default>");
}

TEST(Gateway, LegacyHttpProxyKeysGiveOneTarget) {
  // The separate ProxyHTTP and ProxyHTTPPort keys become a single HTTP target when they are read.
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("ProxyHTTP", u"px");
  set->SetUInt32("ProxyHTTPPort", 3128);
  CGatewayInfo gateway;
  gateway.Exchange(set, ModeRead);
  EXPECT_EQ(gateway.m_httpTargets.Servers(), (std::vector<ServerPair>{{u"px", 3128}}));
}

TEST(Gateway, BindAddressLosesItsPrefixLength) {
  struct Case {
    const char16_t *stored, *expected;
  } cases[] = {
      {u" 192.168.1.5 /16", u"192.168.1.5"},
      {u"10.0.0.1", u"10.0.0.1"},
      {u" 10.0.0.2 ", u" 10.0.0.2 "},  // no "/": as it stands
      {u"/8", u""},
  };
  // Each bind address is read from text. Everything from the first "/" on is removed and the
  // remainder trimmed. Without a "/" the text is kept as it stands, spaces included, and "/8"
  // becomes empty. The V6 address keeps its prefix.
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    set->SetWString("GWBindAddress", c.stored);
    set->SetWString("GWBindAddressV6", u"fe80::1/64");
    CGatewayInfo gateway;
    gateway.Exchange(set, ModeRead);
    EXPECT_EQ(gateway.m_bindAddress, c.expected);
    EXPECT_EQ(gateway.m_bindAddressV6, u"fe80::1/64");
  }
}

TEST(Gateway, ExchangeFlagForcesUseCmpOff) {
  CGatewayInfo gateway;
  gateway.m_useCmp = 1;
  for (ExchangeMode mode : {ModeWriteAll, ModeWriteChanged}) {
    CPropertySetPtr set;
    // The third argument 1 makes the written UseCMP 0, although the member is 1, in both writing
    // modes. When reading, the member is set to 0 although the stored value is 1.
    gateway.Exchange(set, mode, 1);
    uint32_t value = 9;
    EXPECT_TRUE(set->GetUInt32("UseCMP", value));
    EXPECT_EQ(value, 0u);
  }
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("UseCMP", 1);
  gateway.Exchange(set, ModeRead, 1);
  EXPECT_EQ(gateway.m_useCmp, 0u);
}

TEST(Gateway, CertificateBlockAbsentGivesDefaults) {
  CGatewayInfo gateway = *BusyGateway();
  CPropertySetPtr set = CPropertySet::Create();
  // "CertSettings" is not a nested set, so the certificate block resets to defaults and loses
  // BusyGateway's key size and name.
  set->SetUInt32("CertSettings", 1);
  gateway.Exchange(set, ModeRead);
  EXPECT_EQ(gateway.m_certSettings.m_keySize, 0u);
  EXPECT_EQ(gateway.m_certSettings.m_commonName, u"");
}

// The request file is looked for below the executable's folder.
TEST(Gateway, CertificateRequestIsFoundInTheWorkingFolder) {
  // The id is built from the process id so that separate runs use separate folders.
  const int id = 700000 + static_cast<int>(getpid() % 100000);
  const std::filesystem::path folder =
      std::filesystem::path(qz::ModuleFolder()) / "AppData" / "Gateways" / std::to_string(id);
  const std::filesystem::path file = folder / "Temp" / "CertificateRequest.csr";

  CPropertySetPtr set = CPropertySet::Create();
  CGatewayInfo missing;
  missing.m_id = id;
  // No request file exists yet, so the path stays empty.
  missing.Exchange(set, ModeRead);
  EXPECT_EQ(missing.m_certRequestFile, u"");

  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "request";
  CGatewayInfo found;
  found.m_id = id;
  // Once the file exists, its path is placed in both m_certRequestFile and the certificate block's
  // location.
  found.Exchange(set, ModeRead);
  EXPECT_EQ(qz::Utf16ToUtf8(found.m_certRequestFile), file.string());
  EXPECT_EQ(found.m_certSettings.m_reqFileLocation, found.m_certRequestFile);

  // A location already given is kept.
  CPropertySetPtr cert = CPropertySet::Create();
  cert->SetWString("ReqFileLocation", u"/elsewhere.csr");
  set->SetPropertySet("CertSettings", cert);
  CGatewayInfo given;
  given.m_id = id;
  // Because the certificate block already gives a location, no lookup happens and
  // m_certRequestFile stays empty.
  given.Exchange(set, ModeRead);
  EXPECT_EQ(given.m_certRequestFile, u"");
  EXPECT_EQ(given.m_certSettings.m_reqFileLocation, u"/elsewhere.csr");

  // The id folder and the request file inside it are removed.
  std::filesystem::remove_all(folder);
}
