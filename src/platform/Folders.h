// Shell folders, module paths and computer names. Windows asks the system
// (SHGetKnownFolderPath, GetModuleFileName, GetComputerNameEx); Linux uses
// the stand-ins described at each.
#pragma once

#include <string>

namespace qz {

// Roaming application data: $XDG_CONFIG_HOME, else ~/.config. Empty on failure.
std::string RoamingAppDataFolder(bool create);
// Fonts: $XDG_DATA_HOME/fonts, else ~/.local/share/fonts. Empty on failure.
std::string FontsFolder(bool create);
// Per-user folder for lock files: $XDG_RUNTIME_DIR when it is ours, else
// /tmp/qz-<uid> (created 0700). Empty when no safe folder can be had, and on
// Windows, whose named objects need none.
std::string RuntimeFolder();
// Full path of the shared object (or executable) that holds this code (dladdr).
std::string ThisModulePath();
// Full path of the host executable (/proc/self/exe).
std::string HostExecutablePath();

// gethostname; the fully qualified name from getaddrinfo(AI_CANONNAME); the
// DNS domain part of it stands for the primary domain (empty when none).
std::string ComputerName();
std::string FullyQualifiedComputerName();
std::string PrimaryDomainName();

}  // namespace qz
