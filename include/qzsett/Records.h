// The records the operations fill: stored objects with their audit, icons,
// log entries and the small result groups of some commands. Field names are
// the keys they travel under. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett/PropertySet.h"
#include "qzsett/Tables.h"

namespace qzsett {

// Object ids: "let the service choose" for the creates that take an id.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

struct Audit {
  uint32_t TimeCreate = 0;
  uint32_t TimeLastMod = 0;
  std::string AdminCreate;
  std::string AdminLastMod;
};

// One stored object: "Data" is its settings as XML (root "RootXML").
struct SettObject {
  uint32_t SiteID = 0;
  uint32_t Flags = 0;
  std::string Data;
  std::string Name;
  Audit audit;
};

struct Icon {
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
  std::string md5;
};

using IdList = std::vector<uint32_t>;

struct ServerVersion {
  uint32_t Maj = 0;
  uint32_t Min = 0;
  uint32_t Bld = 0;
  uint32_t FreshInstall = 0;
};

// An entry of the change log (command 113, and 115 for one entry).
struct ChangeLogEntry {
  uint32_t ID = 0;
  uint32_t SiteID = 0;
  uint32_t Action = 0;
  uint32_t SessionID = 0;
  std::string User;
  uint32_t TableID = 0;
  uint32_t Key = 0;
  uint32_t Time = 0;
  std::string Name;
  std::string Data;
  std::string NextData;
};

// An entry of the message log (command 144).
struct MessageEntry {
  uint32_t ID = 0;
  std::string FromUser;
  std::string ToUser;
  std::string Data;
  uint32_t Time = 0;
};

// A logged-on administrator (command 117).
struct AdminSessionEntry {
  uint32_t ID = 0;
  uint32_t UserID = 0;
  uint32_t SiteID = 0;
  uint64_t Time = 0;
  uint32_t IP = 0;
  uint32_t State = 0;
  std::string ComputerName;
  uint32_t BackupID = 0;
};

// A drag of a published object from one folder position to another (command 124).
struct PubObjMove {
  uint32_t MoveID = 0;
  uint32_t DragFolderID = 0;
  uint32_t DragPrevID = 0;
  uint32_t DragNextID = 0;
  uint32_t DropFolderID = 0;
  uint32_t DropPrevID = 0;
  uint32_t DropNextID = 0;
};

// What command 416 reads back.
struct VdiGuestInfo {
  PropertySet GstInfo;     // "VDIGstInfo"
  uint32_t Result = 0;     // "VDI_RESULT"
  uint32_t LastError = 0;  // "VDI_LAST_ERROR"
  uint32_t GstAgntIP = 0;  // "VDI_GSTAGNT_IP"
  uint32_t PrstID = 0;     // "VDI_PRST_ID"
  std::string GstFQDN;     // "VDI_GST_FQDN"
};

// The guest a VDI guest command is about.
struct GuestRef {
  uint32_t SiteID = 0;
  uint32_t HstID = 0;
  std::string GstID;
};

}  // namespace qzsett
