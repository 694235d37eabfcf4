/*
 * Holds the helpers the qzsettctl tests share: starting a throwaway qzsettd, building the command
 * line and environment a client needs, and reading single fields from XML output. ClientEnv and
 * RunCtl read the values the started process reports through Ready, so they are used after Start
 * has succeeded. RunCtl joins the service's address and client environment with the caller's
 * arguments and extra variables, then runs the process. XmlField and XmlHasElement parse that
 * output and search it depth-first.
 */
#include "tools/QzsettdService.h"

#include <pugixml.hpp>

namespace qztest {

std::string QzsettctlPath() { return QZCTL_BINARY; }

std::string QzsettdPath() { return QZSETTD_BINARY; }

bool QzsettdService::Start(std::string &why) {
  QzsettdProcess::Settings settings;
  // TMPDIR points the service's own files into this test's folder, so they go when that folder
  // does.
  settings.env["TMPDIR"] = folder_.Path();
  return process_.Start(QzsettdPath(),
                        {"--ephemeral", "--user", kUser, "--iterations", "1000", "--in-memory"},
                        settings, why);
}

std::map<std::string, std::string> QzsettdService::ClientEnv() const {
  return {{"QZ_REGISTRY_FILE", RegistryFile()},
          {"QZSETT_USER", kUser},
          {"QZSETT_PASSWORD", Password()}};
}

// Variables in moreEnv are applied after ClientEnv, so they override it; with a null service only
// moreEnv is passed.
ProcessResult RunCtl(const QzsettdService *service, std::vector<std::string> args,
                     const std::string &input, const std::map<std::string, std::string> &moreEnv) {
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

// Each child is checked before its descendants and before its next sibling, so the first matching
// element in document order wins; non-element nodes are skipped.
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
  // A missing element gives an empty node whose text is "", the same result as unparseable input.
  return FindElement(doc, name).text().get();
}

bool XmlHasElement(const std::string &xml, const std::string &name) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  return static_cast<bool>(FindElement(doc, name));
}

}  // namespace qztest
