// The logon password: $QZSETT_PASSWORD, else a prompt on the terminal with
// echo off. Never taken from the command line, where other users could see it.
#pragma once

#include <string>

namespace qzctl {

bool ReadPassword(const std::string &prompt, std::string &password, std::string &why);

// Overwrites the characters before the string is released.
void WipeString(std::string &text);

}  // namespace qzctl
