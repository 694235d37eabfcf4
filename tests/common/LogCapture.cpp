/*
 * Points the logger's file output at capture.log in a private temporary folder and raises the file
 * and trace levels to everything, saving the old levels first so the destructor can restore them
 * and turn file output off. Text reads the file as little-endian 16-bit units and returns UTF-8.
 * Count reruns Text on every call and counts matching lines.
 */
#include "common/LogCapture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/TextConv.h"
#include "support/Log.h"

namespace qztest {

// m_path uses m_dir, so m_dir must stay declared before m_path; both levels are read here, before
// the body changes them.
LogCapture::LogCapture()
    : m_path(m_dir.Path() + "/capture.log"),
      m_fileLevel(qz::LogFileLevel()),
      m_traceLevel(qz::LogTraceLevel()) {
  // The second argument is "QzTest" plus the process id, for example QzTest4242.
  qz::LogConfigureFileOutput(m_path, "QzTest" + std::to_string(getpid()));
  qz::LogSetFileLevel(qz::kLogTraceAll);
  qz::LogSetTraceLevel(qz::kLogTraceAll);
}

LogCapture::~LogCapture() {
  qz::LogSetFileLevel(m_fileLevel);
  qz::LogSetTraceLevel(m_traceLevel);
  qz::LogConfigureFileOutput(std::string(), std::string());
}

std::string LogCapture::Text() const {
  std::ifstream in(m_path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string wide;
  // Bytes pair low byte first, so 0x41 0x00 gives U+0041; an odd trailing byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    wide.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  // A leading U+FEFF byte-order mark is dropped so it does not reach the UTF-8 text.
  if (!wide.empty() && wide[0] == 0xFEFF) wide.erase(0, 1);
  return qz::Utf16ToUtf8(wide);
}

int LogCapture::Count(const std::string &text) const {
  std::istringstream lines(Text());
  int count = 0;
  // A line holding the text several times still counts once.
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

}  // namespace qztest
