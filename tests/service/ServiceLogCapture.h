// Collects the service's log lines while it lives, instead of standard error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/ServiceLog.h"

namespace qzsettd_test {

class ServiceLogCapture {
 public:
  explicit ServiceLogCapture(int level = qzsettd::kSvcDebug)
      : m_oldLevel(qzsettd::ServiceLogLevel()) {
    qzsettd::SetServiceLogLevel(level);
    qzsettd::SetServiceLogSink([this](int, const std::string &line) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(line);
      m_added.notify_all();
    });
  }
  ~ServiceLogCapture() {
    qzsettd::SetServiceLogSink(nullptr);
    qzsettd::SetServiceLogLevel(m_oldLevel);
  }
  ServiceLogCapture(const ServiceLogCapture &) = delete;
  ServiceLogCapture &operator=(const ServiceLogCapture &) = delete;

  // The first line holding every one of the parts, waiting up to 20 s for
  // it (lines come from the service's threads); empty when none came.
  std::string Find(std::initializer_list<std::string> parts) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::string found;
    m_added.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const std::string &line : m_lines) {
        bool all = true;
        for (const std::string &part : parts) all = all && line.find(part) != std::string::npos;
        if (all) {
          found = line;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::string All() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string all;
    for (const std::string &line : m_lines) all += line + "\n";
    return all;
  }

 private:
  int m_oldLevel;
  std::mutex m_mutex;
  std::condition_variable m_added;
  std::vector<std::string> m_lines;  // guarded by m_mutex
};

}  // namespace qzsettd_test
