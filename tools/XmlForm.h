// Property-set XML for the console: pretty-printing what the library returns,
// and building result documents in the same form ("RootXML" with dt types).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qzctl {

// Indented copy of an XML text; text that is not XML comes back unchanged.
std::string PrettyXml(const std::string &xml);

// The "Msg" text of an error record; empty when it has none.
std::string RecordMessage(const std::string &xml);

// A "RootXML" property-set document assembled value by value.
class ResultDocument {
 public:
  ResultDocument();
  ~ResultDocument();
  ResultDocument(const ResultDocument &) = delete;
  ResultDocument &operator=(const ResultDocument &) = delete;

  void AddUInt32(const char *name, uint32_t value);
  void AddInt32(const char *name, int32_t value);
  void AddUInt64(const char *name, uint64_t value);
  void AddString(const char *name, const std::string &value);
  // An object's settings text: the entries of its XML become a nested set
  // named name; text that is not a property-set document stays a string.
  void AddSettings(const char *name, const std::string &xml);

  std::string Text() const;  // compact, no declaration

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qzctl
