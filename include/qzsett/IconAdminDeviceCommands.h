// Group "icons, administrators, devices" of the command catalogue (rules:
// qzsett/Catalogue.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett/Export.h"
#include "qzsett/Options.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API IconAdminDeviceCommands {
 public:
  explicit IconAdminDeviceCommands(Session &session) : m_session(session) {}

  Status IsIconAlreadyThere(const std::string &md5, uint32_t *id);  // 67: "IconID"
  // 69: between 1 byte and 2 GiB (else kErrInvalidArgument, nothing sent).
  Status CreateIcon(const std::vector<uint8_t> &bytes, uint32_t *id);
  Status EnumIcons(IdList *ids);            // 71
  Status GetIcon(uint32_t id, Icon *icon);  // 73
  Status DeleteIcon(uint32_t id);           // 75

  Status EnumAdminObjs(IdList *ids);  // 84
  // 86, options lock and withAudit. An administrator of the last
  // enumeration comes from the cache, once (then without a lock, whatever
  // options.lock says).
  Status GetAdminObj(uint32_t id, const GetOptions &options, AdminObject *admin);
  // 88, option id: the account admin.Name with admin.SID and admin.Data.
  // Outputs as for ObjectCommands::CreateObj.
  Status CreateAdminObj(const AdminObject &admin, const CreateOptions &options, uint32_t *id,
                        Audit *audit);
  // 90: outputs as for ObjectCommands::UpdateObj.
  Status UpdateAdminObj(uint32_t id, const AdminObject &admin, Audit *audit);

  // 80: the device's "State" as the service keeps it, and its new "ID".
  Status AddDevice(const Device &device, uint32_t *state, uint32_t *id);
  // 136: devices (table 21), their contents kept for GetObj.
  Status EnumDevices(bool showUnmanaged, IdList *ids);

 private:
  Session &m_session;
};

}  // namespace qzsett
