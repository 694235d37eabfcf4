/*
 * Reads batch job files. Blank lines and lines starting with # are skipped. Every other line is
 * split into whitespace-separated fields and then checked as KIND TABLE KEY DEFAULT VALUE [SITE].
 * ParseBatchJobs reports the first bad line by its number and leaves the job list empty on any
 * error.
 */
#include "BatchJobs.h"

#include "Names.h"
#include "Numbers.h"

namespace qzctl {

// Quoted fields may hold spaces and may be empty. For example, str 1 "a b" "" x gives the five
// fields str, 1, a b, (empty) and x.
bool SplitFields(const std::string &line, std::vector<std::string> &fields, std::string &why) {
  fields.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string field;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash only escapes a quote or another backslash, so "C:\temp" keeps its backslash.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          field += line[i++];
        } else {
          field += c;
        }
      }
      if (!closed) {
        why = "unterminated quoted field";
        return false;
      }
      // A closing quote must end the field, so "ab"c is rejected rather than joined into abc.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        why = "text right after a closing quote";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') {
          why = "quote inside an unquoted field";
          return false;
        }
        field += line[i++];
      }
    }
    fields.push_back(field);
  }
  return true;
}

namespace {

// The kind must match int or str exactly, case included.
bool ParseJob(const std::vector<std::string> &f, BatchJob &job, std::string &why) {
  if (f.size() != 5 && f.size() != 6) {
    why =
        "expected KIND TABLE KEY DEFAULT VALUE [SITE], got " + std::to_string(f.size()) + " fields";
    return false;
  }
  if (f[0] == "int") {
    job.isText = false;
  } else if (f[0] == "str") {
    job.isText = true;
  } else {
    why = "kind must be int or str, not '" + f[0] + "'";
    return false;
  }
  if (!ParseTable(f[1], job.table)) {
    why = "bad table '" + f[1] + "' (a table name or number)";
    return false;
  }
  if (f[2].empty()) {
    why = "empty key";
    return false;
  }
  job.key = f[2];
  if (job.isText) {
    job.defaultText = f[3];
    job.text = f[4];
  } else if (!ParseUInt32(f[3], job.defaultNumber) || !ParseUInt32(f[4], job.number)) {
    why = "int values must be unsigned 32-bit numbers";
    return false;
  }
  // The site is reset to 0 so that a five-field line never keeps a value from elsewhere.
  job.site = 0;
  if (f.size() == 6 && !ParseUInt32(f[5], job.site)) {
    why = "bad site '" + f[5] + "'";
    return false;
  }
  return true;
}

}  // namespace

bool ParseBatchJobs(std::istream &in, std::vector<BatchJob> &jobs, std::string &why) {
  jobs.clear();
  std::string line;
  std::vector<std::string> fields;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t first = line.find_first_not_of(" \t\r");
    // Skipped lines still advance the counter, so reported numbers match the file's own lines.
    if (first == std::string::npos || line[first] == '#') continue;
    BatchJob job;
    std::string lineWhy;
    if (!SplitFields(line, fields, lineWhy) || !ParseJob(fields, job, lineWhy)) {
      why = "line " + std::to_string(number) + ": " + lineWhy;
      // The list is emptied so that a caller never acts on a partial batch.
      jobs.clear();
      return false;
    }
    jobs.push_back(job);
  }
  // Only bad() counts as an error: getline sets failbit at the normal end of input.
  if (in.bad()) {
    why = "read error";
    jobs.clear();
    return false;
  }
  return true;
}

}  // namespace qzctl
