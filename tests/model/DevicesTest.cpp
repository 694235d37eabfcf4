// Client device settings and their AES-encrypted local administrator password.
#include <gtest/gtest.h>

#include "model/Devices.h"
#include "model/RoundTrip.h"
#include "model/Secrets.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

std::unique_ptr<CWindowsDeviceGroupSettings> BusyDevice() {
  // BusyDevice changes each field, including an empty inbound port text and a password with a code
  // point above U+FFFF, so the AES path handles surrogate pairs in the round trip.
  auto d = std::make_unique<CWindowsDeviceGroupSettings>();
  d->m_hostName = u"pc-7";
  d->m_mac = u"00:11:22:33:44:55";
  d->m_osType = 3;
  d->m_enabled = 0;
  d->m_description = u"Empfang";
  d->m_confrmShdw = 0;
  d->m_inboundPorts = u"";
  d->m_outboundPorts = u"443:0:1;";
  d->m_kiosk = 1;
  d->m_localAdminPassword = u"n\u00e9w \U0001F511";
  return d;
}

}  // namespace

TEST(DeviceSettings, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusyDevice, [] { return std::make_unique<CWindowsDeviceGroupSettings>(); },
      [](CWindowsDeviceGroupSettings &) {});
}

TEST(DeviceSettings, ConstructionValues) {
  // The base class starts with an OS type of 255 but reads 1 from an empty set. The common Windows
  // class starts at 1 with the built-in default administrator password.
  CDeviceSettings base;
  EXPECT_EQ(base.m_osType, 255u);
  CWindowsDeviceCommonSettings common;
  EXPECT_EQ(common.m_osType, 1u);
  EXPECT_EQ(common.m_localAdminPassword, BuiltInSecrets().defaultLocalAdminPassword);
  CPropertySetPtr empty = CPropertySet::Create();
  base.Exchange(empty, ModeRead);
  EXPECT_EQ(base.m_osType, 1u);
}

TEST(DeviceSettings, PasswordWrittenInEveryWritingModeUnlessEmpty) {
  // In every writing mode, the default password is written as a binary value plus its size. Once
  // the password is cleared, neither key appears, and the handle may stay null, which is why it is
  // checked before GetType.
  for (ExchangeMode mode : {ModeWriteAll, ModeWriteTemplate, ModeWriteChanged}) {
    CWindowsDeviceCommonSettings device;
    CPropertySetPtr set;
    device.Exchange(set, mode);
    uint32_t size = 0;
    EXPECT_TRUE(set->GetUInt32("PWBuffSize", size));
    EXPECT_EQ(size, 32u);  // 9 UTF-16 units with the terminator, 18 bytes, two blocks
    EXPECT_EQ(set->GetType("LclAdminPW"), PropertySets::PS_TYPE_BINARY);

    device.m_localAdminPassword.clear();
    CPropertySetPtr none;
    device.Exchange(none, mode);
    EXPECT_EQ(none ? none->GetType("LclAdminPW") : PropertySets::PS_TYPE_NONE,
              PropertySets::PS_TYPE_NONE);
    EXPECT_EQ(none ? none->GetType("PWBuffSize") : PropertySets::PS_TYPE_NONE,
              PropertySets::PS_TYPE_NONE);
  }
}

TEST(DeviceSettings, MismatchedPasswordSizeKeepsPreviousPassword) {
  CWindowsDeviceCommonSettings writer;
  writer.m_localAdminPassword = u"stored";
  CPropertySetPtr set;
  writer.Exchange(set, ModeWriteAll);
  // "stored" is 7 units with the terminator, 14 bytes, so one 16-byte block. A size of 32 does not
  // match, so the read leaves "previous" in place.
  set->SetUInt32("PWBuffSize", 32);  // the value holds 16 bytes
  CWindowsDeviceCommonSettings reader;
  reader.m_localAdminPassword = u"previous";
  reader.Exchange(set, ModeRead);
  EXPECT_EQ(reader.m_localAdminPassword, u"previous");
}

TEST(DeviceSettings, CopyFrom) {
  auto source = BusyDevice();
  source->m_id = 9;
  source->m_groupExtra = 4;
  CDeviceSettings base;
  // CopyFrom on the base copies only the base fields, such as the id, OS type and MAC. The group
  // class copies everything, including m_groupExtra, so its full XML output matches the source.
  base.CopyFrom(*source);
  EXPECT_EQ(base.m_id, 9);
  EXPECT_EQ(base.m_osType, 3u);
  EXPECT_EQ(base.m_mac, source->m_mac);
  CWindowsDeviceGroupSettings group;
  group.CopyFrom(*source);
  EXPECT_EQ(modeltest::WriteAllXml(group), modeltest::WriteAllXml(*source));
  EXPECT_EQ(group.m_groupExtra, 4u);
}
