// Small records the catalogue keeps beside the objects: properties of users
// (300, 302), how often each signal came and when (77), and the agent
// commands waiting for their answer (162, 163).
//
// Not thread-safe: the command processor serialises every call.
#pragma once

#include <cstdint>
#include <string>

#include "store/SettStore.h"

namespace qzsettd {

class ServiceRecords {
 public:
  explicit ServiceRecords(SqliteDb &db) : m_db(db) {}
  ServiceRecords(const ServiceRecords &) = delete;
  ServiceRecords &operator=(const ServiceRecords &) = delete;

  bool Install();

  // Properties by user (ASCII case-insensitive) and number; kept in the file.
  StoreStatus GetUserProperty(const std::string &user, uint32_t prop, std::string &data);
  bool SetUserProperty(const std::string &user, uint32_t prop, const std::string &data);

  // A signal by its command: counted, with the time of the last; in the file.
  bool CountSignal(uint32_t command, uint32_t now);
  bool Signal(uint32_t command, uint32_t &count, uint32_t &time);

  // Agent commands by "UniqueID": the session that sent each, until its
  // answer comes or that session ends. Per run only (a temporary table).
  bool AddAgentCommand(uint32_t uniqueId, uint32_t sessId);
  // The sender of a pending command, which is no longer pending afterwards.
  StoreStatus TakeAgentCommand(uint32_t uniqueId, uint32_t &sessId);
  bool CountAgentCommands(uint32_t sessId, uint32_t &count);
  bool DropAgentCommands(uint32_t sessId);

 private:
  SqliteDb &m_db;
};

}  // namespace qzsettd
