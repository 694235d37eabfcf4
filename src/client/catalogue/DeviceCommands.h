// Catalogue group "icons, administrators, devices": the device commands.
// Icons (67, 69, 71, 73, 75) and administrators (84, 86, 88, 90) are
// SettingsSession operations.
#pragma once

#include <cstdint>
#include <string>

#include "client/SettObj.h"
#include "client/SettingsSession.h"

namespace qz::client::catalogue {

class DeviceCommands {
 public:
  explicit DeviceCommands(SettingsSession &session) : m_session(session) {}

  // 80: state is sent and read back.
  bool AddDevice(const std::u16string &hwid, uint32_t config, uint32_t type,
                 const std::u16string &name, uint32_t parentId, uint32_t &state, uint32_t &id);
  // 136: the reply's "Data" feeds the object cache (cached table 21).
  bool EnumDevices(uint32_t showUnmanaged, IdList &ids);

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
