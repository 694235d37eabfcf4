"""The tables of the farm's store: generated from include/qzsett/Tables.h by
qzsett_wire_files (cmake --build build --target update_generated);
do not edit."""

from enum import IntEnum


class Table(IntEnum):
    """The tables front ends name. Every call that takes a table also takes
    its name ("terminal-servers", or the member name) and any other number."""

    TERMINAL_SERVERS = 1
    VDI_HOSTS = 2
    GATEWAYS = 3
    PCS = 4
    VDI_TEMPLATES = 5
    BACKUP_AGENTS = 7
    SITES = 9
    VDI_POOLS = 15
    PUBLISHED = 17
    SERVER_GROUPS = 19
    DEVICES = 21
    LOAD_BALANCING = 22
    CONNECTION = 23
    UNIVERSAL_SCANNING = 24
    UNIVERSAL_PRINTING = 25
    SYSTEM_SETTINGS = 26
    VDI_SETTINGS = 28
    REPORTING = 29
    CLIENT_RULES = 30
    ICONS = 31
    ADMINISTRATORS = 33
    HTML5_UI = 39
    HA_LOAD_BALANCER = 40
    SITE_OBJECTS = 43


#: (table, name, label, kind, object type of its settings or 0), in table order.
TABLES = (
    (Table.TERMINAL_SERVERS, "terminal-servers", "Terminal servers", "objects", 1),
    (Table.VDI_HOSTS, "vdi-hosts", "VDI hosts", "objects", 2),
    (Table.GATEWAYS, "gateways", "Gateways", "objects", 3),
    (Table.PCS, "pcs", "PCs", "objects", 4),
    (Table.VDI_TEMPLATES, "vdi-templates", "VDI templates", "objects", 5),
    (Table.BACKUP_AGENTS, "backup-agents", "Backup publishing agents", "objects", 7),
    (Table.SITES, "sites", "Sites", "objects", 9),
    (Table.VDI_POOLS, "vdi-pools", "VDI pools", "objects", 15),
    (Table.PUBLISHED, "published", "Published resources", "published", 0),
    (Table.SERVER_GROUPS, "server-groups", "Server groups", "objects", 19),
    (Table.DEVICES, "devices", "Devices", "catalogue", 0),
    (Table.LOAD_BALANCING, "load-balancing", "Load balancing", "values", 22),
    (Table.CONNECTION, "connection", "Connection and authentication", "values", 23),
    (Table.UNIVERSAL_SCANNING, "universal-scanning", "Universal scanning", "values", 24),
    (Table.UNIVERSAL_PRINTING, "universal-printing", "Universal printing", "values", 25),
    (Table.SYSTEM_SETTINGS, "system-settings", "System settings", "values", 26),
    (Table.VDI_SETTINGS, "vdi-settings", "Farm-wide VDI settings", "values", 28),
    (Table.REPORTING, "reporting", "Reporting", "values", 29),
    (Table.CLIENT_RULES, "client-rules", "Client rules", "objects", 30),
    (Table.ICONS, "icons", "Icons", "icons", 0),
    (Table.ADMINISTRATORS, "administrators", "Administrators", "admins", 33),
    (Table.HTML5_UI, "html5-ui", "HTML5 gateway user interface", "values", 39),
    (Table.HA_LOAD_BALANCER, "ha-load-balancer", "High-availability load balancer", "values", 40),
    (Table.SITE_OBJECTS, "site-objects", "Objects per site", "catalogue", 0),
)
