// Messages between administrators, kept for the message log. Each message
// remembers its recipients, so the log shows a reader only the messages
// they sent or were sent.
//
// Not thread-safe: the command processor serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/SqliteDb.h"

namespace qzsettd {

struct MessageEntry {
  uint32_t id = 0;
  std::string fromUser;
  std::string toUser;  // the recipients as the sender named them
  std::string data;
  uint32_t time = 0;
};

// The addressees of a message: account ids, and names (compared ASCII
// case-insensitively, so given here in lower case).
struct MessageRecipients {
  std::vector<uint32_t> userIds;
  std::vector<std::string> lowerNames;
};

// A reader of the message log: the logged-on administrator.
struct MessageReader {
  uint32_t userId = 0;
  std::string lowerName;
};

class MessageStore {
 public:
  explicit MessageStore(SqliteDb &db) : m_db(db) {}
  MessageStore(const MessageStore &) = delete;
  MessageStore &operator=(const MessageStore &) = delete;

  bool Install();
  // Stores the message and its recipients; entry.id receives the new id.
  bool Add(MessageEntry &entry, uint32_t fromUserId, const MessageRecipients &to);
  // The reader's messages after `lastId` in id order, paged as the change log.
  bool Page(const MessageReader &reader, uint32_t lastId, uint32_t count, size_t byteBudget,
            std::vector<MessageEntry> &out);

 private:
  SqliteDb &m_db;
};

// ASCII lower case, as account names compare.
std::string LowerAscii(std::string text);

}  // namespace qzsettd
