// The keys of a default the library hands out, flattened and sorted, with a
// fixture that keeps the machine's registry out of the defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/FlatKeys.h"
#include "qzsett.h"

namespace apitest {

inline std::vector<std::string> DefaultKeys(uint32_t type) {
  char *xml = nullptr;
  EXPECT_EQ(Sett_GetDefault(static_cast<int>(type), &xml, nullptr), 1) << type;
  if (!xml) return {};
  std::vector<std::string> keys = testkeys::XmlKeys(xml);
  Sett_FreeMem(xml);
  return keys;
}

// Defaults must come from the built-in values, not from a machine's registry.
class BuiltInDefaults : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-test.reg", 1); }
};

}  // namespace apitest
