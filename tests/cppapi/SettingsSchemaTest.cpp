// The schema as the C++ interface hands it out: the installed data file's
// text, compiled into the library.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qzsett/Defaults.h"

namespace {

TEST(SettingsSchema, IsTheTextOfTheSchemaFile) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/share/qzsett/schema.json", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  ASSERT_FALSE(file.str().empty());
  EXPECT_EQ(qzsett::SettingsSchema(), file.str());
}

}  // namespace
