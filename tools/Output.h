// How results reach standard output.
#pragma once

#include <string>

#include "Commands.h"

namespace qzctl {

// A property-set XML document: pretty XML, typed JSON or unchanged.
// Gives kExitOk, or kExitFailed when --json was asked of text that is not XML.
int PrintDocument(const std::string &xml, const OutputOptions &options);

// A library buffer: copied into a string, then released with Sett_FreeMem.
std::string TakeText(char *buffer);
std::string TakeText(char *buffer, uint32_t length);

// Reads a whole file, or standard input for "-".
bool ReadInput(const std::string &path, std::string &content, std::string &why);
bool WriteFile(const std::string &path, const void *bytes, size_t length, std::string &why);

}  // namespace qzctl
