// Stands in for GetEnvironmentVariable.
#pragma once

#include <string>

namespace qz {

// The variable's value; false (value untouched) when it is not set.
bool GetEnvironmentText(const char *name, std::string &value);

}  // namespace qz
