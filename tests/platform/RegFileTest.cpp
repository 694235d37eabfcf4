/*
 * Tests the .reg text parser and the registry reads built on it. One sample is parsed as UTF-8
 * with LF, as UTF-16LE with a BOM and CRLF, and as UTF-8 with a BOM, and each must give the same
 * keys, types and bytes. Other tests cover deletions, files refused as a whole, random damage and
 * large inputs. RegistryFileTest points QZ_REGISTRY_FILE at a temporary file, so RegistryKey reads
 * exactly the text a test wrote. Under random damage, ok must be true exactly when error is empty,
 * and a failed parse carries no keys.
 */
#include "platform/RegFile.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "support/TestFiles.h"

namespace qz::reg {
namespace {

using Bytes = std::vector<uint8_t>;

// One key is written in two spellings, so its values merge and the later "debug" overrides
// "Debug"; the sample also covers escapes, the @ default, short dwords, continued hex lines, empty
// hex and non-ASCII text.
const char kSample[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; exported settings\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\n"
    "\"Debug\"=dword:00000001\n"
    "\"File\"=\"C:\\\\logs\\\\ps \\\"one\\\".txt\"\n"
    "@=\"default\"\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"Expand\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,80\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,\\\n"
    "  08,09,\\\n"
    "  0a\n"
    "\"Empty\"=hex:\n"
    "\"Unicode\"=\"h\xC3\xA9llo\"\n"
    "\n"
    "[hkey_local_machine\\software\\qz\\powershell]\n"
    "\"LogLevel\"=dword:9\n"
    "\"debug\"=dword:00000002\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"X\"=dword:1\n";

// Puts a carriage return before each line feed.
std::string WithCrLf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Returns the first value that RegNameEquals matches, or null.
const RegFileValue *Find(const RegFileKey &key, const std::string &name) {
  for (const RegFileValue &v : key.values) {
    if (RegNameEquals(v.name, name)) return &v;
  }
  return nullptr;
}

// Low byte first for each unit; with nul, two zero bytes follow, so u"A" gives 41 00 00 00.
Bytes Utf16Le(const std::u16string &text, bool nul) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (nul) out.insert(out.end(), {0, 0});
  return out;
}

void ExpectSampleValues(const RegFileContents &parsed) {
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.keys.size(), 2u) << "the two spellings of the key are one key";
  const RegFileKey &key = parsed.keys[0];
  EXPECT_EQ(key.root, "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(key.path, "SOFTWARE\\Qz\\PowerShell");

  struct Case {
    const char *name;
    ValueType type;
    Bytes data;
  } cases[] = {
      {"Debug", REG_DWORD, {2, 0, 0, 0}},  // the later listing wins
      {"LogLevel", REG_DWORD, {9, 0, 0, 0}},
      {"File", REG_SZ, Utf16Le(u"C:\\logs\\ps \"one\".txt", true)},
      {"", REG_SZ, Utf16Le(u"default", true)},
      {"Blob", REG_BINARY, {1, 2, 0xFF}},
      {"Expand", REG_EXPAND_SZ, Utf16Le(u"%TMP%", true)},
      {"Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
      {"Big", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}},
      {"Long", REG_BINARY, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"Empty", REG_BINARY, {}},
      {"Unicode", REG_SZ, Utf16Le(u"h\u00E9llo", true)},
  };
  // The count pins the merge: a second Debug entry would make 12.
  EXPECT_EQ(key.values.size(), std::size(cases));
  // Strings are stored as UTF-16LE with their terminating NUL; hex(2), hex(7) and hex(b) set the
  // expandable, multi-string and qword types while keeping the listed bytes.
  for (const Case &c : cases) {
    const RegFileValue *v = Find(key, c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->type, c.type) << c.name;
    EXPECT_EQ(v->data, c.data) << c.name;
  }
  EXPECT_EQ(parsed.keys[1].root, "HKEY_CURRENT_USER");
}

TEST(RegFile, ValueTypesFromUtf8WithLf) { ExpectSampleValues(ParseRegFile(kSample)); }

TEST(RegFile, ValueTypesFromUtf16LeWithBomAndCrLf) {
  // The same sample, re-encoded, must parse identically.
  ExpectSampleValues(ParseRegFile(test::Utf16LeWithBom(Utf8ToUtf16(WithCrLf(kSample)))));
}

TEST(RegFile, Utf8ByteOrderMarkIsSkipped) {
  ExpectSampleValues(ParseRegFile(std::string("\xEF\xBB\xBF") + kSample));
}

TEST(RegFile, DeletionsApplyInOrder) {
  // "drop"=- removes one value; the [-...] header removes A\B whatever its case, and the value
  // listed under it creates nothing.
  RegFileContents parsed = ParseRegFile(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\A]\n\"keep\"=dword:1\n\"drop\"=dword:2\n"
      "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=dword:3\n"
      "[HKEY_LOCAL_MACHINE\\AB]\n\"y\"=dword:4\n"
      "[HKEY_LOCAL_MACHINE\\A]\n\"drop\"=-\n"
      "[-HKEY_LOCAL_MACHINE\\a\\b]\n\"ignored\"=dword:5\n");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.keys.size(), 2u);  // A and AB; A\B is gone
  EXPECT_EQ(parsed.keys[0].path, "A");
  ASSERT_EQ(parsed.keys[0].values.size(), 1u);
  EXPECT_EQ(parsed.keys[0].values[0].name, "keep");
  EXPECT_EQ(parsed.keys[1].path, "AB") << "a sibling with the same prefix survives";
}

// Each of these refuses the whole file: no keys, a reason with the line.
TEST(RegFile, MalformedFilesGiveNoKeys) {
  const std::string header =
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"ok\"=dword:1\n";
  const struct {
    const char *what;
    std::string text;
  } cases[] = {
      {"no header", "[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n"},
      {"old header", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\K]\n"},
      {"empty file", ""},
      {"dword too long", header + "\"a\"=dword:123456789\n"},
      {"dword not hex", header + "\"a\"=dword:12g4\n"},
      {"dword empty", header + "\"a\"=dword:\n"},
      {"hex byte too long", header + "\"a\"=hex:123\n"},
      {"hex trailing comma", header + "\"a\"=hex:12,\n"},
      {"hex type not hex", header + "\"a\"=hex(z):00\n"},
      {"unterminated name", header + "\"a=dword:1\n"},
      {"unterminated string", header + "\"a\"=\"abc\n"},
      {"unknown escape", header + "\"a\"=\"C:\\temp\"\n"},
      {"text after string", header + "\"a\"=\"x\" y\n"},
      {"missing equals", header + "\"a\" dword:1\n"},
      {"unknown data", header + "\"a\"=qword:1\n"},
      {"value before key", "Windows Registry Editor Version 5.00\n\"a\"=dword:1\n"},
      {"key without bracket", header + "[HKEY_LOCAL_MACHINE\\L\n"},
      {"unknown root", header + "[SOFTWARE\\L]\n"},
      {"empty key name", header + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n"},
      {"stray text", header + "garbage\n"},
      {"continuation at end", header + "\"a\"=hex:00,\\\n"},
      {"NUL in text", header + std::string("\"a\"=\"x\0y\"\n", 11)},
      {"UTF-16 big-endian", "\xFE\xFF\x00W"},
      {"odd UTF-16LE length", "\xFF\xFEW\x00i"},
  };
  // Most cases add one bad line after a valid key, so the keys already read must be discarded too;
  // the NUL case's explicit length keeps bytes that a C-string constructor would stop at.
  for (const auto &c : cases) {
    RegFileContents parsed = ParseRegFile(c.text);
    EXPECT_FALSE(parsed.ok) << c.what;
    EXPECT_TRUE(parsed.keys.empty()) << c.what;
    EXPECT_FALSE(parsed.error.empty()) << c.what;
  }
}

// Random damage to a valid file must never crash or read out of bounds
// (the sanitizer builds watch this); the result only has to be consistent.
TEST(RegFile, DamagedBytesNeverCrash) {
  const std::string good = kSample;
  // A fixed seed makes every failing round reproducible.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<char>(random());
          break;
        case 1:
          // erase clips the count at the string's end.
          bytes.erase(at, 1 + random() % 8);
          break;
        case 2:
          // Inserts one of the characters that carry meaning in the sample's syntax.
          bytes.insert(at, 1, "\\\"[]=,:@\n\r("[random() % 12]);
          break;
      }
      // Refilled when empty, since the next random() % size would divide by zero.
      if (bytes.empty()) bytes = "x";
    }
    // Odd rounds go in as UTF-16LE with a BOM.
    if (round % 2) bytes = test::Utf16LeWithBom(Utf8ToUtf16(bytes));
    RegFileContents parsed = ParseRegFile(bytes);
    EXPECT_EQ(parsed.ok, parsed.error.empty());
    if (!parsed.ok) {
      EXPECT_TRUE(parsed.keys.empty());
    }
  }
}

// Large files of the shapes that would be quadratic if handled naively:
// one long continued hex value, many values in one key, many deletions.
TEST(RegFile, LargeFilesParseCompletely) {
  std::string text =
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Big]\n\"Blob\"=hex:00";
  constexpr size_t kBlobLines = 100000;
  // Each line adds two bytes to the single first byte: 1 + 2 × 100000 = 200001.
  for (size_t i = 0; i < kBlobLines; ++i) text += ",\\\n  ff,ff";
  text += "\n";
  constexpr int kValues = 50000;
  for (int i = 0; i < kValues; ++i)
    text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
  constexpr int kKeys = 20000;
  for (int i = 0; i < kKeys; ++i) text += "[HKEY_LOCAL_MACHINE\\Big\\k" + std::to_string(i) + "]\n";
  // Deletes the even-numbered subkeys in another letter case, so 10000 go.
  for (int i = 0; i < kKeys; i += 2)
    text += "[-HKEY_LOCAL_MACHINE\\big\\K" + std::to_string(i) + "]\n";
  // Deleting keys that never existed is not an error.
  for (int i = 0; i < kKeys; ++i)
    text += "[-HKEY_LOCAL_MACHINE\\Missing" + std::to_string(i) + "]\n";

  RegFileContents parsed = ParseRegFile(text);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // Big plus the 10000 odd subkeys gives 10001.
  ASSERT_EQ(parsed.keys.size(), 1u + kKeys / 2);
  EXPECT_EQ(parsed.keys[0].values.size(), 1u + kValues);
  const RegFileValue *blob = Find(parsed.keys[0], "Blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->data.size(), 1 + 2 * kBlobLines);
  // k0 was deleted, so the first odd subkey follows Big; keys keep file order.
  EXPECT_EQ(parsed.keys[1].path, "Big\\k1");
}

class RegistryFileTest : public ::testing::Test {
 protected:
  // Writes the bytes to the file the environment variable points at.
  void Use(const std::string &bytes) { test::WriteFileBytes(m_file, bytes); }
  test::TempFolder m_folder;
  std::string m_file = m_folder / "registry.reg";
  // Declared after m_file, which is built first, so the variable names an already computed path.
  test::ScopedEnv m_env{"QZ_REGISTRY_FILE", m_file.c_str()};
};

TEST_F(RegistryFileTest, OpensKeysCaseInsensitivelyAndReadsTypedValues) {
  Use(test::Utf16LeWithBom(Utf8ToUtf16(WithCrLf(kSample))));
  // The path is spelled in another case than in the file.
  std::optional<RegistryKey> key = RegistryKey::OpenLocalMachine("software\\QZ\\powershell");
  ASSERT_TRUE(key.has_value());

  uint32_t number = 0;
  EXPECT_TRUE(key->GetDWord("DEBUG", number));
  EXPECT_EQ(number, 2u);
  EXPECT_FALSE(key->GetDWord("Blob", number)) << "binary is not a dword";
  EXPECT_FALSE(key->GetDWord("Missing", number));

  std::u16string text;
  EXPECT_TRUE(key->GetString("File", text));
  EXPECT_EQ(text, u"C:\\logs\\ps \"one\".txt");
  EXPECT_TRUE(key->GetString("Expand", text)) << "expandable strings read as strings";
  EXPECT_EQ(text, u"%TMP%");
  EXPECT_FALSE(key->GetString("Debug", text));

  ValueType type;
  Bytes data;
  ASSERT_TRUE(key->QueryValue("File", type, data));
  EXPECT_EQ(type, REG_SZ);
  // 20 units plus the NUL make 21, so 42 bytes.
  EXPECT_EQ(data.size(), 2 * (std::char_traits<char16_t>::length(u"C:\\logs\\ps \"one\".txt") + 1))
      << "the size includes the terminating NUL, as Windows reports it";
}

TEST_F(RegistryFileTest, ParentsOfListedKeysExistOthersDoNot) {
  Use(kSample);
  EXPECT_TRUE(RegistryKey::OpenLocalMachine("SOFTWARE\\Qz").has_value());
  EXPECT_TRUE(RegistryKey::OpenLocalMachine("SOFTWARE").has_value());
  // Q is only a prefix of a component, not a parent key.
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("SOFTWARE\\Q").has_value());
  // A child that nobody listed does not exist.
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("SOFTWARE\\Qz\\PowerShell\\Sub").has_value());
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("Software\\Other").has_value())
      << "that key is under HKCU";
}

TEST_F(RegistryFileTest, MissingOrMalformedFileHasNoKeys) {
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("SOFTWARE\\Qz\\PowerShell").has_value());
  // One bad line hides every key, the valid ones too.
  Use(std::string(kSample) + "\"broken\"=dword:xyz\n");
  EXPECT_FALSE(RegistryKey::OpenLocalMachine("SOFTWARE\\Qz\\PowerShell").has_value());
}

TEST(RegistryFilePath, EnvironmentOverridesDefault) {
  {
    test::ScopedEnv env("QZ_REGISTRY_FILE", nullptr);
    // Unset, the built-in path applies; the inner scope ends before the variable is set again.
    EXPECT_EQ(RegistryFilePath(), kSystemRegistryFile);
  }
  test::ScopedEnv env("QZ_REGISTRY_FILE", "/x/y.reg");
  EXPECT_EQ(RegistryFilePath(), "/x/y.reg");
}

}  // namespace
}  // namespace qz::reg
