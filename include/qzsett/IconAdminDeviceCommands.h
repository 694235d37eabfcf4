// Group "icons, administrators, devices" of the command catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett/Export.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API IconAdminDeviceCommands {
 public:
  explicit IconAdminDeviceCommands(Session &session) : m_session(session) {}

  Status IsIconAlreadyThere(const std::string &md5, uint32_t &id);        // 67
  Status CreateIcon(const std::vector<uint8_t> &bytes, uint32_t &id);     // 69
  Status EnumIcons(IdList &ids);                                          // 71
  Status GetIcon(Icon &icon);                                             // 73, by icon.id
  Status DeleteIcon(uint32_t id);                                         // 75

  Status EnumAdminObjs(IdList &ids);                                      // 84
  // 86: an administrator of the last enumeration comes from the cache, once
  // (then without a lock, whatever lock says).
  Status GetAdminObj(uint32_t id, uint32_t lock, uint32_t extraInfo, std::string &sid,
                     SettObject &obj);
  // 88: the account's name is obj.Name; id in: wanted or kNoId, out: new.
  Status CreateAdminObj(const std::string &sid, SettObject &obj, uint32_t &id);
  Status UpdateAdminObj(uint32_t id, const std::string &sid, SettObject &obj);  // 90

  // 80: state is sent and read back.
  Status AddDevice(const std::string &hwid, uint32_t config, uint32_t type, const std::string &name,
                   uint32_t parentId, uint32_t &state, uint32_t &id);
  // 136: devices (table 21), their contents kept for GetObj.
  Status EnumDevices(uint32_t showUnmanaged, IdList &ids);

 private:
  Session &m_session;
};

}  // namespace qzsett
