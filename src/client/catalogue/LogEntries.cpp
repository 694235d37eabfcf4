/*
 * Fills log and session entry records from one nested reply set each. Every key is read on its
 * own, so a missing or unreadable key leaves its field unchanged. Each Read reports only whether
 * "ID" was found, and ReadEntries in ObjectTableCommands.cpp uses that to track the last id.
 */
#include "client/catalogue/LogEntries.h"

#include "client/catalogue/CommandExchange.h"
#include "model/Exchange.h"

namespace qz::client::catalogue {

bool ChangeLogEntry::Read(const CPropertySetPtr &set) {
  // Only the presence of "ID" decides the result; all other keys are optional.
  const bool hasId = ReadNumber(set, "ID", ID);
  ReadNumber(set, "SiteID", SiteID);
  ReadNumber(set, "Action", Action);
  ReadNumber(set, "SessionID", SessionID);
  ReadText(set, "User", User);
  ReadNumber(set, "TableID", TableID);
  ReadNumber(set, "Key", Key);
  ReadNumber(set, "Time", Time);
  ReadText(set, "Name", Name);
  ReadText(set, "Data", Data);
  ReadText(set, "NextData", NextData);
  return hasId;
}

bool MessageEntry::Read(const CPropertySetPtr &set) {
  const bool hasId = ReadNumber(set, "ID", ID);
  ReadText(set, "FromUser", FromUser);
  ReadText(set, "ToUser", ToUser);
  ReadText(set, "Data", Data);
  ReadNumber(set, "Time", Time);
  return hasId;
}

bool AdminSessionEntry::Read(const CPropertySetPtr &set) {
  const bool hasId = ReadNumber(set, "ID", ID);
  ReadNumber(set, "UserID", UserID);
  ReadNumber(set, "SiteID", SiteID);
  std::u16string time;
  // Time comes as text, is parsed as a signed 64-bit number and cast to unsigned; it is assigned
  // only when the text is present.
  if (PropertySets::GetText(set, "Time", time)) Time = static_cast<uint64_t>(model::ParseInt64(time));
  ReadNumber(set, "IP", IP);
  ReadNumber(set, "State", State);
  ReadText(set, "ComputerName", ComputerName);
  ReadNumber(set, "BackupID", BackupID);
  return hasId;
}

}  // namespace qz::client::catalogue
