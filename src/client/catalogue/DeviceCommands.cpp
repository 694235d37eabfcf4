/*
 * Device commands of the catalogue. Each builds a request, runs it through the session with the
 * default time-out, and copies reply values to its outputs only after a good reply. The
 * enumeration also hands its reply to the session, so the reply's device contents become the
 * object cache for table 21.
 */
#include "client/catalogue/DeviceCommands.h"

#include "client/catalogue/CommandExchange.h"
#include "model/Exchange.h"

namespace qz::client::catalogue {

bool DeviceCommands::AddDevice(const std::u16string &hwid, uint32_t config, uint32_t type,
                               const std::u16string &name, uint32_t parentId, uint32_t &state,
                               uint32_t &id) {
  Request request;
  request.Text("HWID", hwid)
      .U32("Config", config)
      .U32("Type", type)
      .Text("Name", name)
      .U32("ParentID", parentId)
      .U32("State", state);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_ADDDEVICE, reply)) return false;
  // state is both sent and read back: when the reply lacks "State" the caller's value stays, and
  // the same holds for id.
  ReadU32(reply, "State", state);
  ReadU32(reply, "ID", id);
  return true;
}

bool DeviceCommands::EnumDevices(uint32_t showUnmanaged, IdList &ids) {
  Request request;
  request.U32("ShowUnmanaged", showUnmanaged);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_ENUMDEVICES, reply)) return false;
  // ids is cleared only after a good reply, so a failed call keeps the caller's previous list.
  ids.clear();
  model::ExchangeItemList(reply, model::ModeRead, "ID", ids);
  // With cached table 21, later gets of these devices can be taken from this reply's "Data"
  // instead of a new exchange.
  m_session.StoreEnumeration(reply, kTableDevices);
  return true;
}

}  // namespace qz::client::catalogue
