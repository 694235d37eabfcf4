// The tables of the farm's store that front ends name: the number every
// object command carries as "Table", the name tools accept and print, and
// the object type of the defaults export its objects start from. This is the
// one list; the Python package's qzsett/tables.py and the schema's "tables"
// are generated from it. Other numbers are tables too: every call takes any
// number.
#pragma once

#include <cstdint>
#include <string_view>

namespace qzsett {

constexpr uint32_t kTableTerminalServers = 1;
constexpr uint32_t kTableVdiHosts = 2;
constexpr uint32_t kTableGateways = 3;
constexpr uint32_t kTablePcs = 4;
constexpr uint32_t kTableVdiTemplates = 5;
constexpr uint32_t kTableBackupAgents = 7;
constexpr uint32_t kTableSites = 9;
constexpr uint32_t kTableVdiPools = 15;
constexpr uint32_t kTablePublished = 17;  // published resources: folders, applications, desktops
constexpr uint32_t kTableServerGroups = 19;
constexpr uint32_t kTableDevices = 21;
constexpr uint32_t kTableLoadBalancing = 22;
constexpr uint32_t kTableConnection = 23;
constexpr uint32_t kTableUniversalScanning = 24;
constexpr uint32_t kTableUniversalPrinting = 25;
constexpr uint32_t kTableSystemSettings = 26;
constexpr uint32_t kTableVdiSettings = 28;
constexpr uint32_t kTableReporting = 29;
constexpr uint32_t kTableClientRules = 30;
constexpr uint32_t kTableIcons = 31;
constexpr uint32_t kTableAdmins = 33;
constexpr uint32_t kTableHtml5Ui = 39;
constexpr uint32_t kTableHaLoadBalancer = 40;
constexpr uint32_t kTableSiteObjects = 43;  // objects kept per site
// A table no front end lists: the VDI guest calls reach its records.
constexpr uint32_t kTablePersistentGuests = 16;

// How a table's contents are reached.
enum class TableKind : uint32_t {
  kObjects,    // one settings object per id: GetObj, CreateObj, UpdateObj, DeleteObj
  kValues,     // single values of one settings object, changed through update batches
  kPublished,  // the published tree: the published-object calls
  kIcons,      // the icon calls
  kAdmins,     // the administrator calls
  kCatalogue,  // calls of the C++ catalogue only (devices, objects per site)
};

struct TableInfo {
  uint32_t number;
  std::string_view name;   // lower case, words joined by '-': "terminal-servers"
  std::string_view label;  // "Terminal servers"
  TableKind kind;
  uint32_t objectType;  // the defaults export's type of its settings; 0 for none
};

inline constexpr TableInfo kTables[] = {
    {kTableTerminalServers, "terminal-servers", "Terminal servers", TableKind::kObjects, 1},
    {kTableVdiHosts, "vdi-hosts", "VDI hosts", TableKind::kObjects, 2},
    {kTableGateways, "gateways", "Gateways", TableKind::kObjects, 3},
    {kTablePcs, "pcs", "PCs", TableKind::kObjects, 4},
    {kTableVdiTemplates, "vdi-templates", "VDI templates", TableKind::kObjects, 5},
    {kTableBackupAgents, "backup-agents", "Backup publishing agents", TableKind::kObjects, 7},
    {kTableSites, "sites", "Sites", TableKind::kObjects, 9},
    {kTableVdiPools, "vdi-pools", "VDI pools", TableKind::kObjects, 15},
    {kTablePublished, "published", "Published resources", TableKind::kPublished, 0},
    {kTableServerGroups, "server-groups", "Server groups", TableKind::kObjects, 19},
    {kTableDevices, "devices", "Devices", TableKind::kCatalogue, 0},
    {kTableLoadBalancing, "load-balancing", "Load balancing", TableKind::kValues, 22},
    {kTableConnection, "connection", "Connection and authentication", TableKind::kValues, 23},
    {kTableUniversalScanning, "universal-scanning", "Universal scanning", TableKind::kValues, 24},
    {kTableUniversalPrinting, "universal-printing", "Universal printing", TableKind::kValues, 25},
    {kTableSystemSettings, "system-settings", "System settings", TableKind::kValues, 26},
    {kTableVdiSettings, "vdi-settings", "Farm-wide VDI settings", TableKind::kValues, 28},
    {kTableReporting, "reporting", "Reporting", TableKind::kValues, 29},
    {kTableClientRules, "client-rules", "Client rules", TableKind::kObjects, 30},
    {kTableIcons, "icons", "Icons", TableKind::kIcons, 0},
    {kTableAdmins, "administrators", "Administrators", TableKind::kAdmins, 33},
    {kTableHtml5Ui, "html5-ui", "HTML5 gateway user interface", TableKind::kValues, 39},
    {kTableHaLoadBalancer, "ha-load-balancer", "High-availability load balancer",
     TableKind::kValues, 40},
    {kTableSiteObjects, "site-objects", "Objects per site", TableKind::kCatalogue, 0},
};

// The table of that number or name; null when the list has none.
constexpr const TableInfo *FindTable(uint32_t number) {
  for (const TableInfo &table : kTables)
    if (table.number == number) return &table;
  return nullptr;
}
constexpr const TableInfo *FindTable(std::string_view name) {
  for (const TableInfo &table : kTables)
    if (table.name == name) return &table;
  return nullptr;
}

constexpr std::string_view TableKindName(TableKind kind) {
  switch (kind) {
    case TableKind::kObjects:
      return "objects";
    case TableKind::kValues:
      return "values";
    case TableKind::kPublished:
      return "published";
    case TableKind::kIcons:
      return "icons";
    case TableKind::kAdmins:
      return "admins";
    case TableKind::kCatalogue:
      return "catalogue";
  }
  return "";
}

}  // namespace qzsett
