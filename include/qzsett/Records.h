// The records the operations take and fill: stored objects with their audit,
// icons, log entries and the small result groups of some commands. Every
// field is named by the key it travels under (TitleCase, as on the wire);
// the rare misspelt key is named in a comment. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzsett/PropertySet.h"
#include "qzsett/Tables.h"

namespace qzsett {

// Object ids: "let the service choose" for the creates that take an id.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

using IdList = std::vector<uint32_t>;

// When an object was made and last changed, and by whom.
struct Audit {
  uint32_t TimeCreate = 0;
  uint32_t TimeLastMod = 0;
  std::string AdminCreate;
  std::string AdminLastMod;
};

// One stored object: its settings as XML ("Data", root "RootXML") and its
// audit, which travels beside them.
struct SettObject {
  uint32_t SiteID = 0;
  uint32_t Flags = 0;
  std::string Name;
  std::string Data;
  uint32_t TimeCreate = 0;
  uint32_t TimeLastMod = 0;
  std::string AdminCreate;
  std::string AdminLastMod;
};

// A published object (table 17) and its place in the folder tree.
struct PubObject : SettObject {
  uint32_t ParentID = 0;
  uint32_t Previous = 0;
  uint32_t IconID = 0;
};

// An administrator account (table 33): Name is the account's name.
struct AdminObject : SettObject {
  std::string SID;
};

struct Icon {
  uint32_t ID = 0;
  std::vector<uint8_t> Data;
  std::string MD5;
};

// A client device to add (command 80).
struct Device {
  std::string HWID;
  uint32_t Config = 0;
  uint32_t Type = 0;
  std::string Name;
  uint32_t ParentID = 0;
  uint32_t State = 0;
};

struct ServerVersion {
  uint32_t Maj = 0;
  uint32_t Min = 0;
  uint32_t Bld = 0;
  uint32_t FreshInstall = 0;
};

// An account as the service resolves it (command 92).
struct Account {
  std::string User;
  std::string SID;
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

// One page of a paged log (commands 113 and 144).
template <class Entry>
struct LogPage {
  std::vector<Entry> Entries;  // in the order of their names in the reply
  uint32_t NoOfEntries = 0;    // what the service says it sent
  uint32_t LastID = 0;         // ask after this id for the next page
};
using ChangeLogPage = LogPage<ChangeLogEntry>;
using MessageLogPage = LogPage<MessageEntry>;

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

// A change of an object's priority among its table's (command 667).
struct PriorityChange {
  uint32_t SiteID = 0;
  uint32_t IncPriority = 0;  // travels as "IncPriorty"
  uint32_t AffectedID = 0;   // travels as "AffctdID"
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

// A published object's new place (command 134).
struct PubObjPlace {
  uint32_t ID = 0;
  uint32_t ParentID = 0;
  uint32_t Previous = 0;
  uint32_t DragNextID = 0;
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

// What command 512 asks for, and what it reads back.
struct CreatedGuestsQuery {
  uint32_t SiteID = 0;
  uint32_t HstID = 0;
  uint32_t TmpltID = 0;
  bool NeedGstIDs = false;  // ask for the guests' ids too
};
struct CreatedGuests {
  std::vector<uint32_t> ArrPrstIDs;
  std::vector<std::string> ArrGstIDs;  // only when asked for
  uint32_t DBSucc = 0;
};

}  // namespace qzsett
