// A temporary folder removed with everything in it when the object goes.
#pragma once

#include <string>

namespace qztest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &Path() const { return m_path; }
  // Writes a file inside the folder and returns its full path.
  std::string WriteFile(const std::string &name, const std::string &content) const;
  // Writes registry.reg trusting the certificate of SHA-256 pin (hex) and
  // points QZ_REGISTRY_FILE at it.
  void TrustPin(const std::string &pin) const;

 private:
  std::string m_path;
};

}  // namespace qztest
