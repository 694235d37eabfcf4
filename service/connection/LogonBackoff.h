// Back-off after failed logons, per source address and per user name.
//
// An address that keeps failing is refused for a while, whichever names it
// tries. A user name that keeps failing, from anywhere, is refused too, but
// never from an address where that user has logged on successfully: a
// guesser elsewhere cannot lock the real administrator out. Each refusal
// window doubles with every further failure, up to a ceiling, and the
// counts start again after a quiet period. Refused attempts check no
// password, so they cost nothing.
//
// Thread-safe. Time is passed in, so the rules can be tested without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace qzsettd {

class LogonBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  struct Settings {
    uint32_t freePerAddress = 10;                 // failures before an address is held back
    uint32_t freePerUser = 10;                    // failures before a user name is held back
    std::chrono::milliseconds firstWindow{1000};  // doubles with each further failure
    std::chrono::seconds maxWindow{60};
    std::chrono::seconds forgetAfter{900};  // a quiet key starts again from zero
  };

  enum class Holder { kNone, kAddress, kUser };
  struct Verdict {
    Holder holder = Holder::kNone;
    std::chrono::milliseconds wait{0};  // until the window ends
  };
  // What a failure did: the windows it opened (zero when none).
  struct Penalty {
    uint32_t addressFailures = 0;
    uint32_t userFailures = 0;
    std::chrono::milliseconds addressWindow{0};
    std::chrono::milliseconds userWindow{0};
  };

  LogonBackoff() = default;
  explicit LogonBackoff(const Settings &settings) : m_settings(settings) {}

  Verdict Check(const std::string &user, const std::string &address, Clock::time_point now);
  Penalty Failed(const std::string &user, const std::string &address, Clock::time_point now);
  void Succeeded(const std::string &user, const std::string &address);

 private:
  struct Record {
    uint32_t failures = 0;
    Clock::time_point last{};
    Clock::time_point until{};
  };
  // Bounds the tables whatever names and addresses a client invents.
  static constexpr size_t kMaxRecords = 10000;
  static constexpr size_t kMaxKnownAddresses = 16;

  std::chrono::milliseconds Bump(std::map<std::string, Record> &table, const std::string &key,
                                 uint32_t freeFailures, Clock::time_point now, uint32_t &failures);
  bool Blocked(std::map<std::string, Record> &table, const std::string &key, Clock::time_point now,
               std::chrono::milliseconds &wait);
  void Prune(std::map<std::string, Record> &table, Clock::time_point now);

  Settings m_settings;
  std::mutex m_mutex;
  std::map<std::string, Record> m_addresses;             // guarded by m_mutex
  std::map<std::string, Record> m_users;                 // guarded by m_mutex; lower-case names
  std::map<std::string, std::set<std::string>> m_known;  // guarded by m_mutex; user -> addresses
};

}  // namespace qzsettd
