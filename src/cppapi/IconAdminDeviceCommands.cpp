/*
 * Carries the icon, admin-object and device operations to the session, each inside detail::Call.
 * Icon and admin-object calls use the session's own methods, seeded with the caller's current
 * output values, so whatever the reply lacks stays as the caller had it. Device calls build a
 * Request directly and read the reply values that are present. Outputs are written only after the
 * session call succeeds, and enumerations hand out their ids only then.
 */
#include "qzsett/IconAdminDeviceCommands.h"

#include "cppapi/CommandExchange.h"
#include "cppapi/RecordConv.h"
#include "model/Exchange.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using detail::Put;
using detail::ReadU32;
using detail::Request;
using detail::Run;
using detail::Wide;

namespace {

// An enumeration's ids, handed out only when it succeeded.
template <class Enumerate>
bool Ids(Enumerate &&enumerate, IdList *ids) {
  IdList found;
  if (!enumerate(found)) return false;
  Put(ids, std::move(found));
  return true;
}

}  // namespace

Status IconAdminDeviceCommands::IsIconAlreadyThere(const std::string &md5, uint32_t *id) {
  return Call(m_session, [&](SettingsSession &s) {
    // found starts at the caller's value (0 for a null output), so whatever the session leaves
    // alone is written back unchanged.
    uint32_t found = id ? *id : 0;
    if (!s.IsIconAlreadyThere(Wide(md5), found)) return false;
    Put(id, found);
    return true;
  });
}

Status IconAdminDeviceCommands::CreateIcon(const std::vector<uint8_t> &bytes, uint32_t *id) {
  return Call(m_session, [&](SettingsSession &s) {
    // The wire cannot carry an empty binary value, nor a length past 31 bits.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) {
      s.SetLocalError(kErrInvalidArgument, u"An icon needs between 1 byte and 2 GiB.");
      return false;
    }
    uint32_t newId = id ? *id : 0;
    // The size check above keeps this cast to a signed 32-bit length lossless.
    if (!s.CreateIcon(bytes.data(), static_cast<int32_t>(bytes.size()), newId)) return false;
    Put(id, newId);
    return true;
  });
}

Status IconAdminDeviceCommands::EnumIcons(IdList *ids) {
  return Call(m_session, [&](SettingsSession &s) {
    return Ids([&](IdList &found) { return s.EnumIcons(found); }, ids);
  });
}

Status IconAdminDeviceCommands::GetIcon(uint32_t id, Icon *icon) {
  return Call(m_session, [&](SettingsSession &s) {
    // GetIcon leaves what the reply lacks as it was: the caller's values.
    qz::client::IconRecord record;
    record.id = id;
    if (icon) {
      record.md5 = Wide(icon->MD5);
      record.bytes = icon->Data;
    }
    // The MD5 is converted back only when the session changed it, so an unchanged value is not
    // re-encoded from UTF-16.
    const std::u16string md5Before = record.md5;
    if (!s.GetIcon(record)) return false;
    if (!icon) return true;
    // ID is always set to the requested id, whatever the reply held.
    icon->ID = id;
    if (record.md5 != md5Before) icon->MD5 = detail::Utf8(record.md5);
    // The bytes are moved out whether or not the reply supplied them. Because the record was
    // seeded from the caller, an absent value hands back the caller's own bytes.
    icon->Data = std::move(record.bytes);
    return true;
  });
}

Status IconAdminDeviceCommands::DeleteIcon(uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) { return s.DeleteIcon(id); });
}

Status IconAdminDeviceCommands::EnumAdminObjs(IdList *ids) {
  return Call(m_session, [&](SettingsSession &s) {
    return Ids([&](IdList &found) { return s.EnumAdminObjs(found); }, ids);
  });
}

Status IconAdminDeviceCommands::GetAdminObj(uint32_t id, const GetOptions &options,
                                            AdminObject *admin) {
  return Call(m_session, [&](SettingsSession &s) {
    // The session fills o.o(). Commit runs only after the session call succeeds.
    ObjectOut<AdminObject> o(admin);
    const std::u16string sidBefore = admin ? Wide(admin->SID) : std::u16string();
    std::u16string sid = sidBefore;
    if (!s.GetAdminObj(id, options.lock, options.withAudit, sid, o.o())) return false;
    o.Commit();
    // The SID is converted back only when it changed, as with the icon's MD5.
    if (admin && sid != sidBefore) admin->SID = detail::Utf8(sid);
    return true;
  });
}

Status IconAdminDeviceCommands::CreateAdminObj(const AdminObject &admin,
                                               const CreateOptions &options, uint32_t *id,
                                               Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettObj o = detail::ToSession(admin);
    // options.id seeds the id. Whatever the session leaves in it afterwards goes to the caller.
    uint32_t newId = options.id;
    if (!s.CreateAdminObj(Wide(admin.SID), o, newId)) return false;
    Put(id, newId);
    // The audit comes from the object the session filled in, not from the caller's admin.
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status IconAdminDeviceCommands::UpdateAdminObj(uint32_t id, const AdminObject &admin,
                                               Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettObj o = detail::ToSession(admin);
    if (!s.UpdateAdminObj(id, Wide(admin.SID), o)) return false;
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status IconAdminDeviceCommands::AddDevice(const Device &device, uint32_t *state, uint32_t *id) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.Text("HWID", device.HWID)
        .U32("Config", device.Config)
        .U32("Type", device.Type)
        .Text("Name", device.Name)
        .U32("ParentID", device.ParentID)
        .U32("State", device.State);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_ADDDEVICE, reply)) return false;
    // State and ID are each copied only when the reply carries them as unsigned values.
    ReadU32(reply, "State", state);
    ReadU32(reply, "ID", id);
    return true;
  });
}

Status IconAdminDeviceCommands::EnumDevices(bool showUnmanaged, IdList *ids) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.Flag("ShowUnmanaged", showUnmanaged);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_ENUMDEVICES, reply)) return false;
    IdList found;
    qz::model::ExchangeItemList(reply, qz::model::ModeRead, "ID", found);
    // The reply is also handed to the session's enumeration store under the devices table, after
    // the ids have been read from it.
    s.StoreEnumeration(reply, kTableDevices);
    Put(ids, std::move(found));
    return true;
  });
}

}  // namespace qzsett
