// The object, lock, enumeration, table-data and value exports: each converts
// its arguments, runs one session operation and hands out UTF-8 buffers.
#include <cstdio>

#include "api/ApiSession.h"
#include "api/Buffers.h"
#include "api/ExportGuard.h"

using qz::api::RejectNullArgument;
using qz::api::RunSessionExport;
using qz::api::Utf8ToWide;
using qz::api::WideToUtf8Buffer;
using qz::client::CSettObj;
using qz::client::IdList;

namespace {

// Ids as "ID_0", "ID_1", ... under "RootXML".
bool IdListToXmlBuffer(const IdList &ids, char **out) {
  PropertySets::CPropertySetPtr set = PropertySets::CPropertySet::Create();
  // 24 bytes hold "ID_", the 20 digits of the largest 64-bit index and the NUL, so snprintf never
  // cuts a name short.
  char name[24];
  // Example: ids {7, 12} give ID_0 = 7 and ID_1 = 12; an empty list gives a set with no keys.
  for (size_t i = 0; i < ids.size(); ++i) {
    std::snprintf(name, sizeof name, "ID_%zu", i);
    set->SetUInt32(name, ids[i]);
  }
  return qz::api::SetToXmlBuffer(set, out);
}

}  // namespace

extern "C" {

// The unnamed fourth argument is ignored. Extra info is always asked for (1), and only a lock of 0
// lets the session answer from the cache left by the last enumeration of this table.
QZSETT_API int Sett_GetObj(ApiSession *session, uint32_t table, uint32_t id, int lock, uint32_t,
                           char **name, uint32_t *nameLength, char **data, uint32_t *dataLength) {
  return RunSessionExport(session, [&](ApiSession &s) {
    // Null outputs are rejected before any request goes out, so no lock is taken for a call that
    // could not hand out its result.
    if (!name) return RejectNullArgument(s, "name");
    if (!data) return RejectNullArgument(s, "data");
    CSettObj obj;
    if (!s.GetObj(table, id, static_cast<uint32_t>(lock), 1, obj)) return 0;
    // Name is copied first; if the data copy then fails, *name already holds a buffer that the
    // caller still has to release with Sett_FreeMem.
    return WideToUtf8Buffer(obj.Name, name, nameLength) &&
                   WideToUtf8Buffer(obj.Data, data, dataLength)
               ? 1
               : 0;
  });
}

// The unnamed second argument is ignored. The object is always read with lock 0 and with its data,
// so it can come from the cache that Sett_EnumPubObjs filled.
QZSETT_API int Sett_GetPubObj(ApiSession *session, uint32_t id, uint32_t, uint32_t *parentId,
                              uint32_t *previousId, char **name, uint32_t *nameLength, char **data,
                              uint32_t *dataLength, uint32_t *iconId) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!name) return RejectNullArgument(s, "name");
    if (!data) return RejectNullArgument(s, "data");
    CSettObj obj;
    uint32_t parent = 0, previous = 0, icon = 0;
    if (!s.GetPubObj(id, 0, 0, 1, obj, parent, previous, icon)) return 0;
    // The optional outputs are written once the read succeeds and before the text copies, so they
    // hold the reply's values even when a copy fails.
    if (parentId) *parentId = parent;
    if (previousId) *previousId = previous;
    if (iconId) *iconId = icon;
    return WideToUtf8Buffer(obj.Name, name, nameLength) &&
                   WideToUtf8Buffer(obj.Data, data, dataLength)
               ? 1
               : 0;
  });
}

// Three text outputs, copied in the order name, sid, data; a failing copy leaves the buffers made
// before it with the caller.
QZSETT_API int Sett_GetAdminObj(ApiSession *session, uint32_t id, int lock, char **name,
                                uint32_t *nameLength, char **sid, uint32_t *sidLength, char **data,
                                uint32_t *dataLength) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!name) return RejectNullArgument(s, "name");
    if (!sid) return RejectNullArgument(s, "sid");
    if (!data) return RejectNullArgument(s, "data");
    CSettObj obj;
    std::u16string sidText;
    // lock reaches the server only when this id is not in the cache left by Sett_EnumAdminObjs.
    if (!s.GetAdminObj(id, static_cast<uint32_t>(lock), 1, sidText, obj)) return 0;
    return WideToUtf8Buffer(obj.Name, name, nameLength) &&
                   WideToUtf8Buffer(sidText, sid, sidLength) &&
                   WideToUtf8Buffer(obj.Data, data, dataLength)
               ? 1
               : 0;
  });
}

// The unnamed third argument is ignored. *id is both input and output: its value is sent as the
// new id unless it is kNoId (all bits set), and on success it receives the reply's NewObjID when
// there is one.
QZSETT_API int Sett_CreateObj(ApiSession *session, uint32_t table, uint32_t, const char *name,
                              const char *data, uint32_t *id) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!id) return RejectNullArgument(s, "id");
    CSettObj obj;
    // A null name or data is sent as empty text; only a failed allocation stops the call here.
    if (!Utf8ToWide(name, obj.Name) || !Utf8ToWide(data, obj.Data)) return 0;
    return s.CreateObj(table, 1, *id, obj) ? 1 : 0;
  });
}

QZSETT_API int Sett_UpdateObj(ApiSession *session, uint32_t table, uint32_t id, uint32_t,
                              const char *name, const char *data) {
  return RunSessionExport(session, [&](ApiSession &s) {
    CSettObj obj;
    if (!Utf8ToWide(name, obj.Name) || !Utf8ToWide(data, obj.Data)) return 0;
    // With sendUnlock 1 and previousSite 0 the request carries neither an Unlock nor a PrvSiteID
    // key; a successful update drops the id from the cache.
    return s.UpdateObj(table, id, obj, 1, 0) ? 1 : 0;
  });
}

QZSETT_API int Sett_DeleteObj(ApiSession *session, uint32_t table, uint32_t id, uint32_t,
                              const char *name) {
  return RunSessionExport(session, [&](ApiSession &s) {
    std::u16string wideName;
    if (!Utf8ToWide(name, wideName)) return 0;
    return s.DeleteObj(table, id) ? 1 : 0;
  });
}

// *id is in and out as for Sett_CreateObj; parent, type, previous and icon go into the request as
// given.
QZSETT_API int Sett_CreatePubObj(ApiSession *session, uint32_t parentId, uint32_t publishType,
                                 uint32_t previousId, const char *name, const char *data,
                                 uint32_t iconId, uint32_t *id) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!id) return RejectNullArgument(s, "id");
    CSettObj obj;
    if (!Utf8ToWide(name, obj.Name) || !Utf8ToWide(data, obj.Data)) return 0;
    return s.CreatePubObj(parentId, publishType, previousId, iconId, *id, obj) ? 1 : 0;
  });
}

// user travels as the object's name and is sent under "User", with sid and data beside it.
QZSETT_API int Sett_CreateAdminObj(ApiSession *session, const char *user, const char *sid,
                                   const char *data, uint32_t *id) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!id) return RejectNullArgument(s, "id");
    CSettObj obj;
    std::u16string wideSid;
    if (!Utf8ToWide(user, obj.Name) || !Utf8ToWide(sid, wideSid) || !Utf8ToWide(data, obj.Data))
      return 0;
    return s.CreateAdminObj(wideSid, obj, *id) ? 1 : 0;
  });
}

QZSETT_API int Sett_UpdateAdminObj(ApiSession *session, uint32_t id, const char *user,
                                   const char *sid, const char *data) {
  return RunSessionExport(session, [&](ApiSession &s) {
    CSettObj obj;
    std::u16string wideSid;
    if (!Utf8ToWide(user, obj.Name) || !Utf8ToWide(sid, wideSid) || !Utf8ToWide(data, obj.Data))
      return 0;
    // On success the administrator's cache entry is dropped, so a later Sett_GetAdminObj asks the
    // server.
    return s.UpdateAdminObj(id, wideSid, obj) ? 1 : 0;
  });
}

QZSETT_API int Sett_LockObj(ApiSession *session, uint32_t table, uint32_t id) {
  return RunSessionExport(session, [&](ApiSession &s) { return s.LockObj(table, id) ? 1 : 0; });
}

QZSETT_API int Sett_UnlockObj(ApiSession *session, uint32_t table, uint32_t id) {
  return RunSessionExport(session, [&](ApiSession &s) { return s.UnlockObj(table, id) ? 1 : 0; });
}

QZSETT_API int Sett_IsObjLocked(ApiSession *session, uint32_t table, uint32_t id, int *locked) {
  return RunSessionExport(session, [&](ApiSession &s) {
    int32_t state = 0;
    // Cleared before the request so *locked reads 0 on any failure. A refusal with kErrLocked
    // counts as success with *locked 1, and the session's error code then still holds kErrLocked.
    if (locked) *locked = 0;
    const bool ok = s.IsObjLocked(table, id, state);
    if (locked) *locked = state;
    return ok ? 1 : 0;
  });
}

QZSETT_API int Sett_GetLockOwner(ApiSession *session, uint32_t table, uint32_t id, char **owner) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!owner) return RejectNullArgument(s, "owner");
    std::u16string text;
    if (!s.GetLockOwner(table, id, text)) return 0;
    // The owner buffer is NUL-terminated; no length is handed out.
    return WideToUtf8Buffer(text, owner) ? 1 : 0;
  });
}

// Site 0 is always sent. A successful enumeration also replaces the session's object cache with
// this table's objects, which later unlocked reads of the same table take once per id.
QZSETT_API int Sett_EnumObjs(ApiSession *session, uint32_t table, char **xml) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!xml) return RejectNullArgument(s, "xml");
    IdList ids;
    // A failed enumeration is no empty list: 0, and the error state says why.
    if (!s.EnumObjs(table, 0, ids)) return 0;
    return IdListToXmlBuffer(ids, xml) ? 1 : 0;
  });
}

QZSETT_API int Sett_EnumPubObjs(ApiSession *session, uint32_t parentId, char **xml) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!xml) return RejectNullArgument(s, "xml");
    IdList ids;
    // Fills the cache under the published table, which Sett_GetPubObj then reads from.
    if (!s.EnumPubObjs(parentId, ids)) return 0;
    return IdListToXmlBuffer(ids, xml) ? 1 : 0;
  });
}

QZSETT_API int Sett_EnumAdminObjs(ApiSession *session, char **xml) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!xml) return RejectNullArgument(s, "xml");
    IdList ids;
    // Fills the administrators' cache, which Sett_GetAdminObj reads from whatever its lock.
    if (!s.EnumAdminObjs(ids)) return 0;
    return IdListToXmlBuffer(ids, xml) ? 1 : 0;
  });
}

QZSETT_API int Sett_EnumIcons(ApiSession *session, char **xml) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!xml) return RejectNullArgument(s, "xml");
    IdList ids;
    // Fills the icon cache, which Sett_GetIcon reads from.
    if (!s.EnumIcons(ids)) return 0;
    return IdListToXmlBuffer(ids, xml) ? 1 : 0;
  });
}

QZSETT_API int Sett_GetTableData(ApiSession *session, uint32_t table, uint32_t site, char **xml,
                                 uint32_t *xmlLength) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!xml) return RejectNullArgument(s, "xml");
    PropertySets::CPropertySetPtr data;
    // Only the reply's "Data" set is handed out as XML, with its byte count in xmlLength; site is
    // passed through unchanged.
    if (!s.GetTableData(table, site, data)) return 0;
    return qz::api::SetToXmlBuffer(data, xml, xmlLength) ? 1 : 0;
  });
}

QZSETT_API int Sett_GetGenValue(ApiSession *session, uint32_t table, const char *key,
                                uint32_t *value) {
  return RunSessionExport(session, [&](ApiSession &s) {
    uint32_t v = 0;
    // With fallback 0, v stays 0 on failure, and *value is written on failure as well as on
    // success.
    const bool ok = s.GetGenValue(table, key, 0, v);
    if (value) *value = v;
    return ok ? 1 : 0;
  });
}

QZSETT_API int Sett_GetDBServer(ApiSession *session, char **address) {
  return RunSessionExport(session, [&](ApiSession &s) {
    if (!address) return RejectNullArgument(s, "address");
    // The session's peer address as text, copied into a NUL-terminated buffer.
    return WideToUtf8Buffer(s.PeerAddressText(), address) ? 1 : 0;
  });
}

}  // extern "C"
