// Messages between administrators: sending (121), which reaches the
// recipients' live sessions as server message 123, and the message log
// (144), which shows each administrator only their own messages.
#include <algorithm>

#include "commands/CommandCall.h"
#include "commands/ListReplies.h"
#include "common/Decimal.h"
#include "net/RemoteSettCommands.h"
#include "startup/Accounts.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// "a,b,c," into its items, spaces around them dropped, empty ones skipped.
std::vector<std::string> SplitList(const std::string &text) {
  // Walks the comma-separated segments and trims the spaces at both ends of each. The loop runs
  // while start <= size, so the last segment is seen even without a trailing comma. Example: " a,
  // ,b," gives "a" and "b", and "" gives nothing.
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    size_t first = start, last = end;
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    if (last > first) items.push_back(text.substr(first, last - first));
    start = end + 1;
  }
  return items;
}

// Id 0 is rejected as a recipient.
bool ParseId(const std::string &text, uint32_t &out) { return ParseDecimal(text, out) && out != 0; }

CPropertySetPtr MessageEntrySet(const MessageEntry &e) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("ID", e.id);
  set->SetWString("FromUser", Wide(e.fromUser));
  set->SetWString("ToUser", Wide(e.toUser));
  set->SetWString("Data", Wide(e.data));
  set->SetUInt32("Time", e.time);
  return set;
}

}  // namespace

void CommandProcessor::Call::SendMsg() {
  std::string message, idsText, namesText;
  if (!Text("Message", message)) return;
  OptText("UserID", idsText);
  OptText("Users", namesText);
  MessageRecipients to;
  std::vector<std::string> names;
  // One bad item fails the whole call before anything is stored.
  for (const std::string &item : SplitList(idsText)) {
    uint32_t id = 0;
    if (!ParseId(item, id)) {
      Fail(kErrInvalidRequest, "Invalid recipient id \"" + item + "\" in \"UserID\".");
      return;
    }
    to.userIds.push_back(id);
  }
  for (const std::string &name : SplitList(namesText)) {
    if (!IsValidAccountName(name)) {
      Fail(kErrInvalidRequest, "Invalid recipient name \"" + name + "\" in \"Users\".");
      return;
    }
    names.push_back(name);
    to.lowerNames.push_back(LowerAscii(name));
  }
  if (to.userIds.empty() && names.empty()) {
    Fail(kErrInvalidRequest, "A message needs recipients in \"UserID\" or \"Users\".");
    return;
  }
  // The sender is the logged-on administrator, whatever "User" says.
  MessageEntry entry;
  entry.fromUser = m_session.user;
  // toUser shows the names if any were given, otherwise the ids. Example: Users "ops, audit" with
  // UserID "7" gives "ops,audit", yet id 7 still receives the message.
  for (const std::string &name : names) entry.toUser += (entry.toUser.empty() ? "" : ",") + name;
  if (names.empty())
    for (uint32_t id : to.userIds)
      entry.toUser += (entry.toUser.empty() ? "" : ",") + std::to_string(id);
  entry.data = message;
  entry.time = NowSeconds();
  // The message must be stored before anything is delivered. The reply reads entry.id after Add.
  if (!m_store.Catalogue().messages.Add(entry, m_session.userId, to)) {
    FailStore();
    return;
  }
  // Only live sessions of the recipients, matched by id or lower-case name, are notified here. A
  // recipient without a session gets no notification from this call.
  const std::vector<uint32_t> sessions = m_sessions.SessionsOf(to.userIds, to.lowerNames);
  const CPropertySetPtr notification = MessageEntrySet(entry);
  // Deliver only queues into m_deliveries, and every session shares the same notification set.
  for (uint32_t sessId : sessions) Deliver(sessId, qz::REMOTESETT_CMD_SENDMSG_NOTIF, notification);
  Reply().SetUInt32("ID", entry.id);
}

void CommandProcessor::Call::GetMessageLog() {
  uint32_t lastId = 0, count = 0;
  // Both LastID and NoOfEntries are required. The count is capped at kMaxPageEntries, and the
  // reader is always the session's own account.
  if (!U32("LastID", lastId) || !U32("NoOfEntries", count)) return;
  const MessageReader reader{m_session.userId, LowerAscii(m_session.user)};
  std::vector<MessageEntry> entries;
  if (!m_store.Catalogue().messages.Page(reader, lastId, std::min(count, kMaxPageEntries),
                                         kPageByteBudget, entries)) {
    FailStore();
    return;
  }
  CPropertySetPtr list = CPropertySet::Create();
  for (const MessageEntry &e : entries)
    list->SetPropertySet(EntryName("Msg", e.id).c_str(), MessageEntrySet(e));
  // This is the number actually returned. It can be smaller than the one asked for, because of the
  // byte budget.
  Reply().SetUInt32("NoOfEntries", static_cast<uint32_t>(entries.size()));
  Reply().SetPropertySet("Entries", list);
}

void CommandProcessor::Call::Deliver(uint32_t sessId, uint16_t command,
                                     const CPropertySetPtr &set) {
  m_deliveries.push_back(MessageDelivery{sessId, command, set});
}

}  // namespace qzsettd
