// A qzsettd started for one test: a throwaway data folder, an account, a
// free loopback port, and a registry file through which clients trust its
// self-signed certificate by pin.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tools/ChildProcess.h"

namespace qztest {

std::string QzsettctlPath();
std::string QzsettdPath();

class QzsettdService {
 public:
  static constexpr const char *kUser = "admin";
  static constexpr const char *kPassword = "correct horse 42";

  QzsettdService() = default;
  ~QzsettdService();  // stops the service and removes the folder
  QzsettdService(const QzsettdService &) = delete;
  QzsettdService &operator=(const QzsettdService &) = delete;

  bool Start(std::string &why);

  const std::string &Server() const { return server_; }    // 127.0.0.1:PORT
  const std::string &Folder() const { return folder_; }    // throwaway root
  const std::string &DataDir() const { return dataDir_; }  // the service's data folder
  const std::string &RegistryFile() const { return registryFile_; }

  // What a client process needs: registry file, user and password.
  std::map<std::string, std::string> ClientEnv() const;

 private:
  std::string folder_;
  std::string dataDir_;
  std::string registryFile_;
  std::string server_;
  std::unique_ptr<ChildProcess> process_;
};

// Runs qzsettctl with --server of the service (when given) and its environment.
ProcessResult RunCtl(const QzsettdService *service, std::vector<std::string> args,
                     const std::string &input = std::string(),
                     const std::map<std::string, std::string> &moreEnv = {});

// First element named name anywhere in an XML text; its text, or "" when absent.
std::string XmlField(const std::string &xml, const std::string &name);
bool XmlHasElement(const std::string &xml, const std::string &name);

}  // namespace qztest
