/*
 * Moves text between the library, files and the console. PrintDocument chooses raw, typed JSON or
 * pretty XML output, and TakeText copies a library buffer and frees it with Sett_FreeMem.
 * ReadInput and WriteFile read or replace a whole file in binary mode.
 */
#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "JsonForm.h"
#include "XmlForm.h"

namespace qzctl {

int PrintDocument(const std::string &xml, const OutputOptions &options) {
  if (options.raw) {
    std::cout << xml;
    // A newline is added only when one is missing, so the output always ends in one.
    if (xml.empty() || xml.back() != '\n') std::cout << '\n';
    return kExitOk;
  }
  if (options.json) {
    std::string json;
    std::string why;
    if (!XmlToTypedJson(xml, json, why)) {
      std::cerr << "qzsettctl: the result is not XML (" << why << "); use --raw to see it\n";
      return kExitFailed;
    }
    std::cout << json;
    return kExitOk;
  }
  const std::string pretty = PrettyXml(xml);
  std::cout << pretty;
  if (pretty.empty() || pretty.back() != '\n') std::cout << '\n';
  return kExitOk;
}

std::string TakeText(char *buffer) {
  if (!buffer) return std::string();
  std::string text(buffer);
  Sett_FreeMem(buffer);
  return text;
}

std::string TakeText(char *buffer, uint32_t length) {
  if (!buffer) return std::string();
  // Exactly length bytes are copied, so embedded NUL bytes are kept and no terminator is needed.
  std::string text(buffer, length);
  Sett_FreeMem(buffer);
  return text;
}

bool ReadInput(const std::string &path, std::string &content, std::string &why) {
  if (path == "-") {
    std::ostringstream all;
    all << std::cin.rdbuf();
    // Only bad() counts as an error, because reaching the end of input sets eof and fail as well.
    if (std::cin.bad()) {
      why = "cannot read standard input";
      return false;
    }
    content = all.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteFile(const std::string &path, const void *bytes, size_t length, std::string &why) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    why = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  out.write(static_cast<const char *>(bytes), static_cast<std::streamsize>(length));
  // Closed before the check, so a failure to flush buffered data is caught too.
  out.close();
  if (!out) {
    why = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace qzctl
