// Sends every log line, trace lines included, to a temporary file for the
// life of the object, so a test can check what was logged. Restores the
// levels and turns file output off again at the end.
#pragma once

#include <string>

#include "common/TempDir.h"

namespace qztest {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  // Everything logged so far, as UTF-8.
  std::string Text() const;
  // Lines containing the text.
  int Count(const std::string &text) const;

 private:
  TempDir m_dir;
  std::string m_path;
  unsigned m_fileLevel;
  unsigned m_traceLevel;
};

}  // namespace qztest
