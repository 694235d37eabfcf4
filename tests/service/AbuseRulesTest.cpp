// The rules that hold back abusive clients, without sockets or waiting: the
// logon back-off (with a clock the test moves) and who gets in when the
// service is full.
#include <gtest/gtest.h>

#include "connection/ConnectionLimits.h"
#include "connection/LogonBackoff.h"

namespace qzsettd_test {
namespace {

using qzsettd::LogonBackoff;
using namespace std::chrono_literals;

// Each Check and Fail passes m_now, and only the test moves it forward. So a hold window ends only
// when a test adds time to m_now, never while the test is running.
class BackoffTest : public ::testing::Test {
 protected:
  BackoffTest() : m_backoff(Settings()) {}
  // The tests count on these values: three free failures per address, five per user name, windows
  // capped at 8 s, and a record forgotten after 60 s without failures.
  static LogonBackoff::Settings Settings() {
    LogonBackoff::Settings s;
    s.freePerAddress = 3;
    s.freePerUser = 5;
    s.maxWindow = 8s;
    s.forgetAfter = 60s;
    return s;
  }
  // Reports only which holder blocks the logon: none, the address or the user. Tests that need the
  // length of the wait call m_backoff.Check directly.
  LogonBackoff::Holder Check(const std::string &user, const std::string &address) {
    return m_backoff.Check(user, address, m_now).holder;
  }
  // All `times` failures land at the same instant m_now, so none of them can outlast a window.
  void Fail(const std::string &user, const std::string &address, int times = 1) {
    for (int i = 0; i < times; ++i) m_backoff.Failed(user, address, m_now);
  }

  LogonBackoff m_backoff;
  LogonBackoff::Clock::time_point m_now = LogonBackoff::Clock::now();
};

TEST_F(BackoffTest, AnAddressThatKeepsFailingWaitsLongerEachTimeUpToTheCeiling) {
  Fail("admin", "10.0.0.9", 3);
  EXPECT_EQ(Check("admin", "10.0.0.9"), LogonBackoff::Holder::kNone) << "the allowance is free";
  Fail("guess", "10.0.0.9");  // any name counts against the address
  // The address now has four failures, one past freePerAddress of 3. The user name of this check
  // plays no part, because the hold comes from the address.
  EXPECT_EQ(Check("admin", "10.0.0.9"), LogonBackoff::Holder::kAddress);
  EXPECT_EQ(Check("admin", "10.0.0.8"), LogonBackoff::Holder::kNone)
      << "other addresses are not held";

  // Windows of 1, 2, 4, 8, 8 s: each ends, the next failure opens a longer one.
  for (auto window : {1s, 2s, 4s, 8s, 8s}) {
    // The 1 s window comes from the failure recorded before the loop. Each later pass adds one
    // failure, so the window doubles to 2, 4 and 8 s, and then stays at maxWindow.
    if (window != 1s) Fail("guess", "10.0.0.9");
    const LogonBackoff::Verdict held = m_backoff.Check("x", "10.0.0.9", m_now);
    EXPECT_EQ(held.wait, window) << window.count();
    // At 1 ms before the window ends the address is still held. One more ms, at exactly the start
    // plus the wait, releases it.
    m_now += window - 1ms;
    EXPECT_EQ(Check("x", "10.0.0.9"), LogonBackoff::Holder::kAddress) << window.count();
    m_now += 1ms;
    EXPECT_EQ(Check("x", "10.0.0.9"), LogonBackoff::Holder::kNone) << window.count();
  }
  // A success ends it; so does a quiet minute.
  m_backoff.Succeeded("admin", "10.0.0.9");
  // The success reset the count, so this first new failure is within the allowance.
  Fail("guess", "10.0.0.9");
  EXPECT_EQ(Check("admin", "10.0.0.9"), LogonBackoff::Holder::kNone);
  // This makes four failures since the success, one past the allowance, so the address is held
  // again.
  Fail("guess", "10.0.0.9", 3);
  EXPECT_EQ(Check("admin", "10.0.0.9"), LogonBackoff::Holder::kAddress);
  // 61 s is past forgetAfter of 60 s, so the record is dropped and the next failure counts as the
  // first.
  m_now += 61s;
  Fail("guess", "10.0.0.9");
  EXPECT_EQ(Check("admin", "10.0.0.9"), LogonBackoff::Holder::kNone) << "counting starts again";
}

TEST_F(BackoffTest, GuessingOneNameFromManyAddressesCannotLockItsAdministratorOut) {
  m_backoff.Succeeded("Admin", "127.0.0.1");  // where the administrator works
  // Six failures for "admin" is one past freePerUser of 5, so the name itself is held.
  for (int i = 0; i < 6; ++i) Fail("admin", "10.0.1." + std::to_string(i));
  EXPECT_EQ(Check("ADMIN", "10.0.2.1"), LogonBackoff::Holder::kUser)
      << "names compare without case";
  // The address that logged this name on successfully is not held by the name hold.
  EXPECT_EQ(Check("admin", "127.0.0.1"), LogonBackoff::Holder::kNone);
  EXPECT_EQ(Check("operator", "10.0.2.1"), LogonBackoff::Holder::kNone)
      << "other names are not held";
  // However long the guessing goes on, one window never passes the ceiling.
  for (int i = 0; i < 40; ++i) Fail("admin", "10.0.3." + std::to_string(i));
  // After 40 more failures the wait still stays at or under maxWindow, 8 s.
  EXPECT_LE(m_backoff.Check("admin", "10.0.2.1", m_now).wait, 8s);
}

using qzsettd::Admission;
using qzsettd::AdmissionLimits;
using qzsettd::ConnectionView;

TEST(AdmissionTest, TheOldestNotLoggedOnMakesRoomAndSessionsStay) {
  // The cases are built around room for four connections in all, plus a separate limit for each
  // address.
  const AdmissionLimits limits{4, 2};
  struct Case {
    const char *what;
    std::vector<ConnectionView> live;
    std::string newcomer;
    Admission::Outcome outcome;
    size_t evict;
  } cases[] = {
      {"room left", {{"a", true, 0}, {"b", false, 1}}, "c", Admission::Outcome::kAccept, 0},
      {"address cap: its oldest pending goes, not an older one of another address",
       {{"b", false, 0}, {"a", false, 1}, {"a", true, 2}, {"a", false, 3}},
       "a",
       Admission::Outcome::kAcceptEvicting,
       1},
      {"total cap: the oldest pending of any address goes",
       {{"a", true, 0}, {"b", false, 1}, {"c", false, 2}, {"a", false, 3}},
       "d",
       Admission::Outcome::kAcceptEvicting,
       1},
      {"full of sessions: the newcomer is refused",
       {{"a", true, 0}, {"b", true, 1}, {"c", true, 2}, {"a", true, 3}},
       "a",
       Admission::Outcome::kRefuse,
       0},
  };
  // Admit gets the live connections, the newcomer's address and the limits. It returns an outcome
  // and, when it evicts, the index into live of the connection to drop.
  for (const Case &c : cases) {
    const Admission got = qzsettd::Admit(c.live, c.newcomer, limits);
    EXPECT_EQ(got.outcome, c.outcome) << c.what;
    // The index is checked only for evictions. A connection that has logged on must never be the
    // one chosen.
    if (c.outcome == Admission::Outcome::kAcceptEvicting) {
      EXPECT_EQ(got.evict, c.evict) << c.what;
      EXPECT_FALSE(c.live[got.evict].loggedOn) << c.what;
    }
  }
}

}  // namespace
}  // namespace qzsettd_test
