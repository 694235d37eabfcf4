// High-availability load balancer and HTML5 interface settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/HaLoadBalancer.h"
#include "model/RoundTrip.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

class HaLoadBalancer : public ::testing::Test {
 protected:
  // Before every test, QZ_REGISTRY_FILE names a file in a directory that does not exist, so any
  // lookup of that file finds nothing.
  void SetUp() override { setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-test.reg", 1); }
};

// Reading takes the settings from a "HALB" set: written output is wrapped.
struct WrappedHalb {
  CHALBSettings halb;
  // Writes go straight to halb. On a read, the given set is nested as "HALB" inside a fresh outer
  // set first. The write-then-read round trip therefore sees the shape that CHALBSettings reads. A
  // null set gives an empty outer set.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) {
    if (!IsReading(mode)) return halb.Exchange(set, mode);
    CPropertySetPtr outer = CPropertySet::Create();
    if (set) outer->SetPropertySet("HALB", set);
    return halb.Exchange(outer, mode);
  }
};

// Puts distinct values in the general, device, gateway, SSL, certificate and client-manager
// fields, so a round trip that drops any one of them shows up as a difference.
std::unique_ptr<WrappedHalb> BusyHalb() {
  auto w = std::make_unique<WrappedHalb>();
  CHALBSettings &h = w->halb;
  h.m_enable = 1;
  h.m_virtualIp = u"10.0.0.9";
  h.m_prefix = 48;
  h.m_maxSessions = 10;
  h.m_devicesIp = {u"10.0.0.1", u"10.0.0.2"};
  h.m_password = u"halb-pw";
  h.m_gwPort = 8080;
  h.m_gateways = {{u"gw1", 80}, {u"::1", 81}};
  h.m_ssl.m_sslStrong = 1;
  h.m_ssl.m_halbId = 3;
  h.m_ssl.m_sslMode = 0;
  h.m_ssl.m_certSettings.m_commonName = u"halb.example";
  h.m_ssl.m_certSettings.m_reqFileLocation = u"/srv/halb.csr";
  h.m_ssl.m_gwSslPort = 8443;
  h.m_ssl.m_gateways = {{u"gw2", 443}};
  h.m_clientManagerGateways = {{u"cm", 0}};
  return w;
}

// 0xDEAD stays in v when the key is missing, so a failed lookup also shows as a wrong value in the
// caller's comparison.
uint32_t U32(const CPropertySetPtr &set, const char *key) {
  uint32_t v = 0xDEAD;
  EXPECT_TRUE(set && set->GetUInt32(key, v)) << key;
  return v;
}

}  // namespace

TEST_F(HaLoadBalancer, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusyHalb, [] { return std::make_unique<WrappedHalb>(); },
      [](WrappedHalb &w) { w.halb.m_devicesIp.clear(); });
  modeltest::ExpectReadAfterWrite(
      [] {
        auto ui = std::make_unique<CHTML5UISettings>();
        ui->m_colours[0] = 0x123456;
        ui->m_logoMd5 = u"0123456789ABCDEF0123456789ABCDEF";
        ui->m_welcomeMsg = u"Hi";
        ui->m_theme = 2;
        return ui;
      },
      [] { return std::make_unique<CHTML5UISettings>(); }, [](CHTML5UISettings &) {});
}

// The unwrapped output lacks the "HALB" set. Reading it leaves an object whose written form equals
// that of a default-built one, so a read without "HALB" resets every written field and does not
// keep the busy values.
TEST_F(HaLoadBalancer, UnwrappedOutputReadsAsDefaults) {
  CPropertySetPtr set;
  BusyHalb()->halb.Exchange(set, ModeWriteAll);
  CHALBSettings read = BusyHalb()->halb;
  read.Exchange(set, ModeRead);
  CHALBSettings fresh;
  EXPECT_EQ(modeltest::WriteAllXml(read), modeltest::WriteAllXml(fresh));
}

// The buffer holds the UTF-16 text plus a terminator, rounded up to 16 bytes. Seven characters
// take (7+1)*2 = 16 bytes, so 16. Eight take (8+1)*2 = 18 bytes, rounded up to 32. "HALBWBuffSize"
// repeats the binary length.
TEST_F(HaLoadBalancer, PasswordBufferGrowsInWholeBlocks) {
  struct Case {
    const char16_t *password;
    uint32_t size;
  } cases[] = {{u"1234567", 16}, {u"12345678", 32}};
  for (const Case &c : cases) {
    CHALBSettings halb;
    halb.m_password = c.password;
    CPropertySetPtr set;
    halb.Exchange(set, ModeWriteChanged);
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(set->GetBinary("Password", bytes, length));
    EXPECT_EQ(length, c.size);
    EXPECT_EQ(U32(set, "HALBWBuffSize"), c.size);
  }
}

// A default object written in ModeWriteChanged still emits three nested sets, each holding a
// single entry. The expected names are listed in name order.
TEST_F(HaLoadBalancer, NewObjectWritesOnlyTheMapsWhenOnlyChangesCount) {
  CHALBSettings halb;
  CPropertySetPtr set;
  halb.Exchange(set, ModeWriteChanged);
  std::vector<std::string> names;
  for (const auto &[name, value] : set->GetEntries()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"CMConfig", "GWConfig", "SSLConfig"}));
  CPropertySetPtr gw, ssl, sslGw;
  ASSERT_TRUE(set->GetPropertySet("GWConfig", gw));
  EXPECT_EQ(gw->Count(), 1u);  // "Gateways" only
  ASSERT_TRUE(set->GetPropertySet("SSLConfig", ssl));
  EXPECT_EQ(ssl->Count(), 1u);  // "SSL_GWConfig" only
  ASSERT_TRUE(ssl->GetPropertySet("SSL_GWConfig", sslGw));
  EXPECT_EQ(sslGw->Count(), 1u);
}

// A signed "GWPort" is ignored and leaves the field at its preset 1234. An absent key is not
// ignored: it resets the field to 80. Unsigned and text values are both taken as the port.
TEST_F(HaLoadBalancer, PortsKeepTheirValueForSignedInput) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    uint32_t expected;
  } cases[] = {
      {"unsigned", [](CPropertySetPtr &g) { g->SetUInt32("GWPort", 81); }, 81},
      {"text", [](CPropertySetPtr &g) { g->SetWString("GWPort", u"82"); }, 82},
      {"signed keeps the field", [](CPropertySetPtr &g) { g->SetInt32("GWPort", 83); }, 1234},
      {"absent", [](CPropertySetPtr &) {}, 80},
  };
  for (const Case &c : cases) {
    CPropertySetPtr gw = CPropertySet::Create();
    c.put(gw);
    CPropertySetPtr halb = CPropertySet::Create();
    halb->SetPropertySet("GWConfig", gw);
    CPropertySetPtr set = CPropertySet::Create();
    set->SetPropertySet("HALB", halb);
    CHALBSettings read;
    // The preset 1234 is different from both the default and every stored value, so "kept" and
    // "reset" can be told apart.
    read.m_gwPort = 1234;
    read.Exchange(set, ModeRead);
    EXPECT_EQ(read.m_gwPort, c.expected) << c.what;
  }
}

// Signed "Theme" and "HTML5COL_1" leave their fields as they were. An absent colour is set to
// 0x00DCDCDC, even though the object was never given that value.
TEST_F(HaLoadBalancer, Html5SignedValuesLeaveFieldsAlone) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetInt32("Theme", 5);
  set->SetInt32("HTML5COL_1", 7);
  CHTML5UISettings ui;
  ui.m_theme = 3;
  ui.m_colours[1] = 9;
  ui.Exchange(set, ModeRead);
  EXPECT_EQ(ui.m_theme, 3u);
  EXPECT_EQ(ui.m_colours[1], 9u);
  EXPECT_EQ(ui.m_colours[0], 0x00DCDCDCu);  // absent: default
}
