// A mutator for XML text that libFuzzer alternates with its own byte-level
// one. Byte mutations rarely change a value without breaking the markup
// around it (the XML parser is not instrumented, so nothing guides them
// there); this one replaces a whole element text or attribute value with an
// edge case, with nothing, or with a byte-mutated copy of itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace qzfuzz {

// Values at the edges of what the reader parses, for any data type.
inline const char *const kXmlValueTokens[] = {
    "",
    " ",
    "\n  ",
    "0",
    "1",
    "-1",
    "+7",
    " 12 ",
    "4294967295",
    "4294967296",
    "-2147483648",
    "-2147483649",
    "18446744073709551615",
    "18446744073709551616",
    "32767",
    "-129",
    "true",
    "false",
    "QQ==",
    "====",
    "AA==AA==",
    "A===",
    "QUJD",
    " Q Q = = ",
    "&#1;",
    "&#0;",
    "&#xD800;",
    "&#x1F600;",
    "&lt;&amp;&gt;",
    "<![CDATA[]]>",
    "<![CDATA[x]]>",
    "<!---->",
    "\xC3\xA9",
    "\xFF\xFE",
    "\t",
    "ui4",
    "i4",
    "ui8",
    "i2",
    "string",
    "bin.base64",
    "boolean",
    "i8",
    "preserve",
    "urn:schemas-microsoft-com:datatypes",
};

// Text runs between '>' and '<', and attribute values between '="' and '"'.
inline std::vector<std::pair<size_t, size_t>> XmlValueSpans(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '>') {
      const size_t end = text.find('<', i + 1);
      if (end != std::string_view::npos) spans.emplace_back(i + 1, end);
    } else if (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '"') {
      const size_t end = text.find('"', i + 2);
      if (end != std::string_view::npos) spans.emplace_back(i + 2, end);
    }
  }
  return spans;
}

// Replaces one value of the text; false when it holds none.
inline bool MutateXmlValue(std::string &text, std::minstd_rand &rng) {
  const auto spans = XmlValueSpans(text);
  if (spans.empty()) return false;
  const auto [begin, end] = spans[rng() % spans.size()];
  std::string replacement;
  switch (rng() % 3) {
    case 0:
      break;  // nothing: empty values are where readers and writers disagree
    case 1:
      replacement = kXmlValueTokens[rng() % (sizeof kXmlValueTokens / sizeof *kXmlValueTokens)];
      break;
    default: {
      replacement = text.substr(begin, end - begin);
      const size_t room = replacement.size() * 2 + 16;
      replacement.resize(room);
      replacement.resize(
          LLVMFuzzerMutate(reinterpret_cast<uint8_t *>(&replacement[0]), end - begin, room));
      break;
    }
  }
  text.replace(begin, end - begin, replacement);
  return true;
}

// For UTF-8 (or any byte) input.
inline size_t MutateXmlUtf8(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
  std::minstd_rand rng(seed);
  if (rng() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  std::string text(reinterpret_cast<const char *>(data), size);
  if (!MutateXmlValue(text, rng) || text.size() > maxSize)
    return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

// For UTF-16LE input: values are found and replaced unit by unit, with the
// ASCII-only tokens widened.
inline size_t MutateXmlUtf16(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
  std::minstd_rand rng(seed);
  if (rng() % 2 == 0 || size < 2) return LLVMFuzzerMutate(data, size, maxSize);
  // Narrow view: units above 0xFF stand in as 0x01 for the search only.
  std::string narrow(size / 2, '\0');
  for (size_t i = 0; i < narrow.size(); ++i)
    narrow[i] = data[2 * i + 1] == 0 ? char(data[2 * i]) : '\x01';
  const auto spans = XmlValueSpans(narrow);
  if (spans.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  const auto [begin, end] = spans[rng() % spans.size()];
  std::string replacement;  // bytes, UTF-16LE
  switch (rng() % 3) {
    case 0:
      break;
    case 1:
      for (const char *p =
               kXmlValueTokens[rng() % (sizeof kXmlValueTokens / sizeof *kXmlValueTokens)];
           *p; ++p) {
        replacement.push_back(*p);
        replacement.push_back('\0');
      }
      break;
    default: {
      replacement.assign(reinterpret_cast<const char *>(data) + 2 * begin, 2 * (end - begin));
      const size_t room = replacement.size() * 2 + 16;
      replacement.resize(room);
      replacement.resize(
          LLVMFuzzerMutate(reinterpret_cast<uint8_t *>(&replacement[0]), 2 * (end - begin), room));
      break;
    }
  }
  std::string out(reinterpret_cast<const char *>(data), 2 * begin);
  out += replacement;
  out.append(reinterpret_cast<const char *>(data) + 2 * end, size - 2 * end);
  if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

}  // namespace qzfuzz
