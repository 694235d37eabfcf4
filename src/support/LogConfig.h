// Configures the logger from the application's registry key
// HKEY_LOCAL_MACHINE\SOFTWARE\Qz\<appName>: "Debug", "File", "LogMaxSize",
// "LogLevel", "ConsoleLogLevel". Missing or mistyped values keep defaults.
#pragma once

#include <string>

namespace qz {

class Logger;

void ConfigureLogging(const std::u16string &appName);
void ConfigureLogging(Logger &logger, const std::u16string &appName);

// The zip archive next to a log file: its extension replaced by ".zip".
std::string LogArchivePathFor(const std::string &logPath);

}  // namespace qz
