#include "qzsett/IconAdminDeviceCommands.h"

#include "client/catalogue/DeviceCommands.h"
#include "cppapi/Internal.h"
#include "cppapi/RecordConv.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using detail::TextOut;
using detail::Wide;

Status IconAdminDeviceCommands::IsIconAlreadyThere(const std::string &md5, uint32_t &id) {
  return Call(m_session, [&](SettingsSession &s) { return s.IsIconAlreadyThere(Wide(md5), id); });
}

Status IconAdminDeviceCommands::CreateIcon(const std::vector<uint8_t> &bytes, uint32_t &id) {
  return Call(m_session, [&](SettingsSession &s) {
    // The wire cannot carry an empty binary value, nor a length past 31 bits.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) {
      s.ReportLocalError(kErrInvalidArgument, u"An icon needs between 1 byte and 2 GiB.");
      return false;
    }
    return s.CreateIcon(bytes.data(), static_cast<int32_t>(bytes.size()), id);
  });
}

Status IconAdminDeviceCommands::EnumIcons(IdList &ids) {
  return Call(m_session, [&](SettingsSession &s) { return s.EnumIcons(ids); });
}

Status IconAdminDeviceCommands::GetIcon(Icon &icon) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::IconRecord record;
    record.id = icon.id;
    record.bytes = icon.bytes;
    TextOut md5(icon.md5);
    record.md5 = md5.w();
    if (!s.GetIcon(record)) return false;
    md5.w() = record.md5;
    md5.Commit();
    icon.bytes = std::move(record.bytes);
    return true;
  });
}

Status IconAdminDeviceCommands::DeleteIcon(uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) { return s.DeleteIcon(id); });
}

Status IconAdminDeviceCommands::EnumAdminObjs(IdList &ids) {
  return Call(m_session, [&](SettingsSession &s) { return s.EnumAdminObjs(ids); });
}

Status IconAdminDeviceCommands::GetAdminObj(uint32_t id, uint32_t lock, uint32_t extraInfo, std::string &sid,
                                            SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut i(sid);
    ObjectOut o(obj);
    if (!s.GetAdminObj(id, lock, extraInfo, i.w(), o.o())) return false;
    i.Commit();
    o.Commit();
    return true;
  });
}

Status IconAdminDeviceCommands::CreateAdminObj(const std::string &sid, SettObject &obj, uint32_t &id) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!s.CreateAdminObj(Wide(sid), o.o(), id)) return false;
    o.Commit();
    return true;
  });
}

Status IconAdminDeviceCommands::UpdateAdminObj(uint32_t id, const std::string &sid, SettObject &obj) {
  return Call(m_session, [&](SettingsSession &s) {
    ObjectOut o(obj);
    if (!s.UpdateAdminObj(id, Wide(sid), o.o())) return false;
    o.Commit();
    return true;
  });
}

Status IconAdminDeviceCommands::AddDevice(const std::string &hwid, uint32_t config, uint32_t type,
                                          const std::string &name, uint32_t parentId, uint32_t &state,
                                          uint32_t &id) {
  return Call(m_session, [&](SettingsSession &s) {
    return qz::client::catalogue::DeviceCommands(s).AddDevice(Wide(hwid), config, type, Wide(name), parentId,
                                                              state, id);
  });
}

Status IconAdminDeviceCommands::EnumDevices(uint32_t showUnmanaged, IdList &ids) {
  return Call(m_session,
              [&](SettingsSession &s) { return qz::client::catalogue::DeviceCommands(s).EnumDevices(showUnmanaged, ids); });
}

}  // namespace qzsett
