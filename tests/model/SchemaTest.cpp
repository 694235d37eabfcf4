// share/qzsett/schema.json against the object model: every key of every
// default object is in the schema with the same type and default, and the
// schema names nothing the defaults do not have. Its own rules (labels,
// kinds that fit their types, defaults inside limits and choices) are
// checked here too, since front ends build forms from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Base64.h"
#include "model/DefaultObjects.h"
#include "model/PubDefaults.h"
#include "platform/TextConv.h"

namespace {

using Json = nlohmann::json;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using PropertySets::CPropertyValue;

class SchemaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Defaults come from the built-in values, as when the schema was written.
    setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-test.reg", 1);
    // QZ_SOURCE_DIR must be defined at build time.
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/share/qzsett/schema.json");
    std::stringstream text;
    text << in.rdbuf();
    // Parses with exceptions off, so a missing or malformed file gives a discarded value; each
    // test catches this with its is_object assertion.
    schema = Json::parse(text.str(), nullptr, false);
  }

  // Returns the first object in schema[list] whose field equals number, or nullptr when none does.
  static const Json *Find(const char *list, const char *field, uint32_t number) {
    for (const Json &object : schema[list])
      if (object[field] == number) return &object;
    return nullptr;
  }

  static Json schema;
};

Json SchemaTest::schema;

// Every type not listed, the string types included, maps to "string".
std::string TypeName(PropertySets::PS_TYPE type) {
  switch (type) {
    case PropertySets::PS_TYPE_SET:
      return "set";
    case PropertySets::PS_TYPE_UINT32:
      return "ui4";
    case PropertySets::PS_TYPE_INT32:
      return "i4";
    case PropertySets::PS_TYPE_UINT64:
      return "ui8";
    case PropertySets::PS_TYPE_BINARY:
      return "bin.base64";
    default:
      return "string";
  }
}

// Gives a value in the form the schema stores defaults: integers as numbers, binary as base64
// text, narrow strings as they are, and any other type converted from UTF-16 to UTF-8.
Json ValueOf(const CPropertyValue &value) {
  switch (value.Type()) {
    case PropertySets::PS_TYPE_UINT32:
    case PropertySets::PS_TYPE_INT32:
      return static_cast<int64_t>(value.Integer());
    case PropertySets::PS_TYPE_BINARY: {
      const auto &blob = value.Blob();
      // One extra byte receives the encoder's terminator, which is then popped; a null blob
      // encodes as an empty string.
      std::string text(PropertySets::base64::EncodedSize(blob ? blob->Size() : 0) + 1, '\0');
      PropertySets::base64::Encode(blob ? blob->Data() : nullptr, blob ? blob->Size() : 0,
                                   text.data());
      text.pop_back();
      return text;
    }
    case PropertySets::PS_TYPE_STRING:
      return std::string(value.Narrow());
    default:
      return qz::Utf16ToUtf8(value.Wide());
  }
}

// The default set and the schema's keys describe the same tree.
void ExpectSame(const CPropertySetPtr &set, const Json &keys, const std::string &where,
                time_t builtAt) {
  // The key sets are compared first, in both directions, so a missing or extra key is reported
  // once. The per-key checks below then skip names the schema lacks.
  std::set<std::string> inSchema;
  for (const Json &entry : keys) inSchema.insert(entry["key"].get<std::string>());
  std::set<std::string> inDefault;
  for (const auto &[name, value] : set->GetEntries()) inDefault.insert(name);
  EXPECT_EQ(inDefault, inSchema) << where;

  for (const auto &[name, value] : set->GetEntries()) {
    const std::string path = where + "/" + name;
    const Json *entry = nullptr;
    // When the schema lists a key twice, the last entry is the one checked.
    for (const Json &candidate : keys)
      if (candidate["key"] == name) entry = &candidate;
    if (!entry) continue;
    EXPECT_EQ((*entry)["type"], TypeName(value.Type())) << path;
    if (value.Type() == PropertySets::PS_TYPE_SET) {
      ExpectSame(value.NestedSet(), (*entry)["keys"], path, builtAt);
    } else if ((*entry)["kind"] == "time") {
      // Taken when the default is built: the offset from then.
      const int64_t stored = std::stoll(ValueOf(value).get<std::string>());
      const int64_t expected = builtAt + (*entry)["defaultFromNow"].get<int64_t>();
      EXPECT_NEAR(static_cast<double>(stored), static_cast<double>(expected), 5) << path;
    } else {
      EXPECT_EQ((*entry)["default"], ValueOf(value)) << path;
    }
  }
}

TEST_F(SchemaTest, EveryDefaultObjectIsDescribedKeyForKey) {
  ASSERT_TRUE(schema.is_object()) << "share/qzsett/schema.json is no JSON object";
  std::set<uint32_t> types;
  for (uint32_t type : qz::model::DefaultObjectTypes()) {
    types.insert(type);
    // Taken before the object is built, so the stored time cannot be earlier.
    const time_t builtAt = std::time(nullptr);
    CPropertySetPtr set = CPropertySet::Create();
    ASSERT_TRUE(qz::model::BuildDefaultObject(type, std::u16string(), set));
    const Json *object = Find("objectTypes", "type", type);
    ASSERT_NE(object, nullptr) << "object type " << type << " is not in the schema";
    ExpectSame(set, (*object)["keys"], "type " + std::to_string(type), builtAt);
  }
  std::set<uint32_t> kinds;
  for (uint32_t kind : qz::model::PubDefaultKinds()) {
    kinds.insert(kind);
    CPropertySetPtr set = CPropertySet::Create();
    ASSERT_TRUE(qz::model::BuildPubDefaultObject(kind, set));
    const Json *object = Find("publishedKinds", "kind", kind);
    ASSERT_NE(object, nullptr) << "published kind " << kind << " is not in the schema";
    // Published kinds take the time at the call, after they are built.
    ExpectSame(set, (*object)["keys"], "kind " + std::to_string(kind), std::time(nullptr));
  }
  // Nothing the model does not build.
  for (const Json &object : schema["objectTypes"])
    EXPECT_TRUE(types.count(object["type"])) << object["type"];
  // Schema entries with no matching type or kind are flagged here, so stale schema objects fail
  // the test.
  for (const Json &object : schema["publishedKinds"])
    EXPECT_TRUE(kinds.count(object["kind"])) << object["kind"];
}

// What a form relies on: a label for every key, a kind that fits the value,
// and a default the key's own limits and choices allow.
void ExpectUsable(const Json &keys, const std::string &where) {
  // The kinds allowed for a ui4 key.
  static const std::set<std::string> kNumberKinds{"flag", "number", "choice"};
  for (const Json &entry : keys) {
    const std::string path = where + "/" + entry["key"].get<std::string>();
    const std::string kind = entry["kind"];
    const std::string type = entry["type"];
    EXPECT_FALSE(entry["label"].get<std::string>().empty()) << path;
    // A descriptor needs only its label; its type and default are not checked.
    if (kind == "descriptor") continue;
    if (type == "set") {
      EXPECT_TRUE(kind == "block" || kind == "list" || kind == "element") << path << " " << kind;
      ExpectUsable(entry["keys"], path);
      continue;
    }
    if (type == "ui4") {
      EXPECT_TRUE(kNumberKinds.count(kind)) << path << " " << kind;
      // Read as uint32, the default must be at most 1 for a flag, within min and max when the
      // schema gives them, and one of the listed values for a choice; other scalar types get only
      // the label check.
      const uint32_t value = entry["default"];
      if (kind == "flag") {
        EXPECT_LE(value, 1u) << path;
      }
      if (entry.contains("min")) {
        EXPECT_GE(value, entry["min"].get<uint32_t>()) << path;
      }
      if (entry.contains("max")) {
        EXPECT_LE(value, entry["max"].get<uint32_t>()) << path;
      }
      if (kind == "choice") {
        bool listed = false;
        for (const Json &choice : entry["values"]) listed = listed || choice["value"] == value;
        EXPECT_TRUE(listed) << path << ": the default is no choice";
      }
    }
  }
}

TEST_F(SchemaTest, EveryKeyHasALabelAndAKindThatFitsItsDefault) {
  ASSERT_TRUE(schema.is_object());
  // Each object's name must be non-empty because it also begins the path in failure messages.
  for (const char *list : {"objectTypes", "publishedKinds"})
    for (const Json &object : schema[list]) {
      EXPECT_FALSE(object["name"].get<std::string>().empty());
      ExpectUsable(object["keys"], object["name"]);
    }
}

// The limits the model enforces, as the generator learnt them.
TEST_F(SchemaTest, RecordsTheLimitsTheModelEnforces) {
  ASSERT_TRUE(schema.is_object());
  // Returns the named entry of the object type's keys, or a null Json when the key is absent.
  const auto key = [&](uint32_t type, const char *name) -> Json {
    for (const Json &entry : (*Find("objectTypes", "type", type))["keys"])
      if (entry["key"] == name) return entry;
    return Json();
  };
  EXPECT_EQ(key(22, "TrigValue")["max"], 100);  // above it the model reads 95
  EXPECT_EQ(key(1, "ShellVersion")["min"], 1);
  EXPECT_EQ(key(1, "ShellVersion")["max"], 2);
  // MaxSessions must have no upper limit recorded.
  EXPECT_FALSE(key(1, "MaxSessions").contains("max"));
  EXPECT_EQ(key(37, "PWBuffSize")["computed"], true);  // written from the password
  EXPECT_EQ(key(22, "CPUExcludeList")["list"]["separator"], "*");
  EXPECT_EQ(key(3, "MACAllowOnly")["list"]["separator"], ";");
  EXPECT_EQ(key(1, "SchedList")["list"]["elementType"], 0xFF000004u);
  EXPECT_EQ(key(19, "Servers")["list"]["encoding"], "indexed");
  EXPECT_EQ(key(1, "Enabled")["kind"], "flag");
}

}  // namespace
