/*
 * Creates a unique folder under TMPDIR, or under /tmp when TMPDIR is unset or empty, and removes
 * it recursively on destruction. WriteFile writes files into it. TrustPin writes a registry file
 * there and sets QZ_REGISTRY_FILE for the whole process until someone unsets it.
 */
#include "common/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace qztest {

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qztest-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::WriteFile(const std::string &name, const std::string &content) const {
  std::string path = m_path + "/" + name;
  // An existing file of that name is overwritten.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

void TempDir::TrustPin(const std::string &pin) const {
  const std::string reg =
      WriteFile("registry.reg",
                "Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n\"TlsPinSHA256\"=\"" +
                    pin + "\"\r\n");
  // Overwrite flag 1 replaces any earlier value.
  setenv("QZ_REGISTRY_FILE", reg.c_str(), 1);
}

}  // namespace qztest
