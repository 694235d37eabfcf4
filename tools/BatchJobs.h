// The job file of `qzsettctl batch`: one value change per line,
//   int TABLE KEY DEFAULT VALUE [SITE]
//   str TABLE KEY DEFAULT VALUE [SITE]
// Fields are separated by blanks; a field in double quotes may hold blanks,
// with \" and \\ inside it. Empty lines and lines starting with # are skipped.
// SITE defaults to 0. TABLE is a table name ("load-balancing") or number.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qzctl {

struct BatchJob {
  bool isText = false;
  uint32_t table = 0;
  std::string key;
  uint32_t defaultNumber = 0;
  uint32_t number = 0;
  std::string defaultText;
  std::string text;
  uint32_t site = 0;
};

// All or nothing: on the first bad line, false with why naming the line.
bool ParseBatchJobs(std::istream &in, std::vector<BatchJob> &jobs, std::string &why);

// Splits one line into fields by the rules above.
bool SplitFields(const std::string &line, std::vector<std::string> &fields, std::string &why);

}  // namespace qzctl
