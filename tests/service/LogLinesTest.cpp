// The service log: text from clients cannot start a line of its own.
#include <gtest/gtest.h>

#include "ProcessorFixture.h"
#include "ServiceLogCapture.h"
#include "common/ServiceLog.h"

namespace qzsettd_test {
namespace {

TEST(LogText, EscapesWhatCouldBreakOrForgeALine) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text: 10.0.0.1", "plain text: 10.0.0.1"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"C:\\exports\\farm.xml", "C:\\\\exports\\\\farm.xml"},
      {"\\n is not a line feed", "\\\\n is not a line feed"},
      {std::string("nul\0bell\a del\x7F", 14), "nul\\x00bell\\x07 del\\x7F"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"Zoë, €, 😀", "Zoë, €, 😀"},
      {"next line\xC2\x85sep\xE2\x80\xA8par\xE2\x80\xA9", "next line\\u0085sep\\u2028par\\u2029"},
      {"cut \xC3", "cut \\xC3"},
      {"stray \xBF byte, overlong \xC0\xAF", "stray \\xBF byte, overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  // The raw input is streamed on failure so a broken case can be found.
  for (const auto &c : cases) EXPECT_EQ(qzsettd::LogText(c.in), c.out) << c.in;
}

class LogLineTest : public ProcessorTest {};

// The user name holds a line feed followed by text shaped like a successful logon. The refused
// logon must log that name with the line feed escaped, inside its own warning line. The capture
// then holds no real newline, and the line still starts with the warning tag rather than the
// forged text.
TEST_F(LogLineTest, AForgedUserNameStaysOnItsLine) {
  ServiceLogCapture log(qzsettd::kSvcDebug);
  const std::string forged = "mallory\nUser \"admin\" logged on from 10.9.9.9 as session 1";
  m_bob.peer = "10.0.0.7";
  EXPECT_EQ(ErrCode(Logon(m_bob, forged, "guess")), 2u);
  const std::string refused = log.Find({"Logon refused", "10.0.0.7"});
  EXPECT_NE(refused.find("\"mallory\\nUser \"admin\" logged on"), std::string::npos) << refused;
  EXPECT_EQ(refused.find('\n'), std::string::npos) << refused;
  EXPECT_EQ(refused.rfind("[W] ", 0), 0u) << refused;
}

}  // namespace
}  // namespace qzsettd_test
