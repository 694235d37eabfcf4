#include "tools/QzsettdService.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

namespace qztest {

std::string QzsettctlPath() { return QZCTL_BINARY; }

std::string QzsettdPath() { return QZSETTD_BINARY; }

QzsettdService::~QzsettdService() {
  if (process_) {
    process_->Signal(SIGTERM);
    process_->Wait(30000);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool QzsettdService::Start(std::string &why) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qzsettctl-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    why = "mkdtemp failed";
    return false;
  }
  folder_ = pattern;
  dataDir_ = folder_ + "/data";

  const ProcessResult added = RunProcess(
      {QzsettdPath(), "add-account", kUser, "--data", dataDir_, "--iterations", "1000"}, {},
      std::string(kPassword) + "\n");
  if (added.exitCode != 0) {
    why = "add-account failed: " + added.err;
    return false;
  }
  process_ = std::make_unique<ChildProcess>();
  if (!process_->Start({QzsettdPath(), "--listen", "127.0.0.1:0", "--data", dataDir_, "--in-memory"}, {})) {
    why = "cannot start qzsettd";
    return false;
  }
  if (!process_->WaitForOutput("TlsPinSHA256=", 30000)) {
    why = "qzsettd did not report its port: " + process_->Err();
    return false;
  }
  // "qzsettd listening on HOST port N" and "TlsPinSHA256=<64 hex>".
  const std::string banner = process_->Out();
  const size_t portAt = banner.find(" port ");
  const size_t pinAt = banner.find("TlsPinSHA256=");
  const std::string port =
      portAt == std::string::npos ? std::string() : banner.substr(portAt + 6, banner.find('\n', portAt) - portAt - 6);
  const std::string pin = pinAt == std::string::npos ? std::string() : banner.substr(pinAt + 13, 64);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || pin.size() != 64 ||
      pin.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    why = "unexpected qzsettd banner: " + banner;
    return false;
  }
  server_ = "127.0.0.1:" + port;
  registryFile_ = folder_ + "/registry.reg";
  std::ofstream reg(registryFile_);
  reg << "Windows Registry Editor Version 5.00\n\n"
      << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\n"
      << "\"TlsPinSHA256\"=\"" << pin << "\"\n";
  reg.close();
  if (!reg) {
    why = "cannot write the registry file";
    return false;
  }
  return true;
}

std::map<std::string, std::string> QzsettdService::ClientEnv() const {
  return {{"QZ_REGISTRY_FILE", registryFile_},
          {"QZSETT_USER", kUser},
          {"QZSETT_PASSWORD", kPassword}};
}

ProcessResult RunCtl(const QzsettdService *service, std::vector<std::string> args, const std::string &input,
                     const std::map<std::string, std::string> &moreEnv) {
  std::vector<std::string> argv{QzsettctlPath()};
  std::map<std::string, std::string> env;
  if (service) {
    argv.push_back("--server");
    argv.push_back(service->Server());
    env = service->ClientEnv();
  }
  argv.insert(argv.end(), args.begin(), args.end());
  for (const auto &[name, value] : moreEnv) env[name] = value;
  return RunProcess(argv, env, input, 120000);
}

namespace {

pugi::xml_node FindElement(const pugi::xml_node &node, const std::string &name) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (name == child.name()) return child;
    if (pugi::xml_node found = FindElement(child, name)) return found;
  }
  return pugi::xml_node();
}

}  // namespace

std::string XmlField(const std::string &xml, const std::string &name) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return std::string();
  return FindElement(doc, name).text().get();
}

bool XmlHasElement(const std::string &xml, const std::string &name) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  return static_cast<bool>(FindElement(doc, name));
}

}  // namespace qztest
